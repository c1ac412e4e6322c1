// The studio's page in a real browser (Debian's chromium, headless, driven
// by Playwright): what a user does with it, and what the page must show.
// Run by ctest with TSLSTUDIO, TSL5, TSLVIEW, TSL5_TEST_DATA and CHROMIUM set.

import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {spawn, execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, copyFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {chromium} from 'playwright-core';

const data = process.env.TSL5_TEST_DATA;
let studio;
let address;
let browser;
let folder;

before(async () => {
  folder = mkdtempSync(path.join(tmpdir(), 'tslstudio-page-'));
  studio = spawn(process.env.TSLSTUDIO, ['--port', '0'], {stdio: ['ignore', 'pipe', 'inherit']});
  address = await new Promise((resolve, reject) => {
    let printed = '';
    studio.stdout.on('data', (chunk) => {
      printed += chunk;
      const found = printed.match(/open (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (found) resolve(found[1]);
    });
    studio.on('exit', () => reject(new Error('tslstudio ended: ' + printed)));
  });
  browser = await chromium.launch({executablePath: process.env.CHROMIUM, args: ['--no-sandbox']});
});

after(async () => {
  await browser?.close();
  studio?.kill('SIGTERM');
  rmSync(folder, {recursive: true, force: true});
});

async function newPage(hash = '') {
  const context = await browser.newContext({acceptDownloads: true});
  const page = await context.newPage();
  await page.goto(address + hash);
  return page;
}

// Waits until the page shows a result whose command line satisfies `check`.
async function waitForCommand(page, check) {
  await page.waitForFunction((source) => new Function('text', 'return ' + source)(
    document.getElementById('command').textContent), check.toString().replace(/^\(?text\)? =>/, ''));
  return page.textContent('#command');
}

async function settingsShown(page) {
  await page.waitForSelector('[data-option="-m"]');
}

async function openPicture(page, file) {
  await page.setInputFiles('#file', file);
}

async function download(page, button) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  const saved = path.join(folder, file.suggestedFilename());
  await file.saveAs(saved);
  return saved;
}

// The canvas's pixels and a PNG file's pixels, both read by the browser.
async function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
  });
}

async function pngPixels(page, file) {
  const base64 = readFileSync(file).toString('base64');
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return Array.from(context.getImageData(0, 0, image.width, image.height).data);
  }, base64);
}

function tsl5(args, cwd) {
  execFileSync(process.env.TSL5, ['-q', ...args], {cwd, stdio: ['ignore', 'ignore', 'inherit']});
}

test('a picture opened shows as tslview shows the file the page downloads', async () => {
  const page = await newPage();
  await openPicture(page, path.join(data, 'coffee.jpg'));
  await waitForCommand(page, (text) => text === 'tsl5 coffee.jpg');
  const file = await download(page, '#download-tsl');
  execFileSync(process.env.TSLVIEW, ['-q', file], {cwd: folder});
  assert.deepEqual(await canvasPixels(page), await pngPixels(page, file.replace(/\.TSL$/, '.png')));
  await page.context().close();
});

test('a Spectrum 512 file: downloaded as tsl5 writes it, shown as tslview shows it, its ROM as tslrom makes it', async () => {
  const page = await newPage();
  await openPicture(page, path.join(data, 'coffee.jpg'));
  await waitForCommand(page, (text) => text === 'tsl5 coffee.jpg');
  await page.selectOption('[data-option="--format"]', 'spc');
  await waitForCommand(page, (text) => text === 'tsl5 --format spc coffee.jpg');
  assert.equal(await page.textContent('#download-tsl'), '.SPC file');
  const file = await download(page, '#download-tsl');
  assert.match(file, /coffee\.SPC$/);
  copyFileSync(path.join(data, 'coffee.jpg'), path.join(folder, 'coffee.jpg'));
  tsl5(['--format', 'spc', 'coffee.jpg', '-o', 'expected.SPC'], folder);
  assert.deepEqual(readFileSync(file), readFileSync(path.join(folder, 'expected.SPC')));
  execFileSync(process.env.TSLVIEW, ['-q', file, '-o', path.join(folder, 'spc.png')], {cwd: folder});
  assert.deepEqual(await canvasPixels(page), await pngPixels(page, path.join(folder, 'spc.png')));
  const rom = await download(page, '#download-rom');
  assert.match(rom, /coffee\.img$/);
  execFileSync(process.env.TSLROM, ['-q', file, '-o', path.join(folder, 'expected.img')], {cwd: folder});
  assert.deepEqual(readFileSync(rom), readFileSync(path.join(folder, 'expected.img')));
  await page.context().close();
});

test('a Spectrum 512 file shows the settings it implies, locked, and gives them back when another is chosen',
  async () => {
    const page = await newPage('#card=_test1&-cd=ste&-f=2');
    await waitForCommand(page, (text) => text === 'tsl5 _test1');
    await page.selectOption('[data-option="--format"]', 'spu');
    await waitForCommand(page, (text) => text === 'tsl5 --format spu _test1');
    const state = (option) => page.$eval(`[data-option="${option}"]`, (control) => [control.value, control.disabled]);
    assert.deepEqual(await state('-f'), ['1', true]);
    assert.deepEqual(await state('-cd'), ['st', true]);
    assert.deepEqual(await state('--timing'), ['spectrum', true]);
    assert.ok(!page.url().includes('-f=') && page.url().includes('--format=spu'), page.url());
    await page.selectOption('[data-option="--format"]', 'tsl');
    await waitForCommand(page, (text) => text === 'tsl5 _test1');
    assert.deepEqual(await state('-f'), ['2', false]);
    assert.deepEqual(await state('-cd'), ['ste', false]);
    await page.context().close();
  });

test('settings change the figures and the command line, whose file the page downloads', async () => {
  const page = await newPage();
  await openPicture(page, path.join(data, 'chelsea.tga'));
  await waitForCommand(page, (text) => text === 'tsl5 chelsea.tga');
  await page.waitForFunction(() => document.querySelector('[data-figure="scielab"]').lastChild.textContent !== '–');
  const before = await page.textContent('[data-figure="scielab"]');
  await page.selectOption('[data-option="-f"]', '1');
  await page.selectOption('[data-option="-m"]', '2');
  const command = await waitForCommand(page, (text) => text.includes('-m 2'));
  assert.equal(command, 'tsl5 -f 1 -m 2 chelsea.tga');
  await page.waitForFunction((old) => document.querySelector('[data-figure="scielab"]').textContent !== old, before);
  const file = await download(page, '#download-tsl');
  copyFileSync(path.join(data, 'chelsea.tga'), path.join(folder, 'chelsea.tga'));
  tsl5([...command.split(' ').slice(1, -1), 'chelsea.tga', '-o', 'expected.TSL'], folder);
  assert.deepEqual(readFileSync(file), readFileSync(path.join(folder, 'expected.TSL')));
  await page.context().close();
});

// How long a changed setting takes to show on a 320 x 200 picture, read
// from the page's own performance measures: reported, not judged here (a
// busy machine may take longer).
test('a changed setting shows its preview quickly', async () => {
  const page = await newPage();
  await openPicture(page, path.join(data, 'coffee-320x200.png'));
  // the download's name fits a TOS disk (8.3), and the command line says so
  await waitForCommand(page, (text) => text === 'tsl5 -o coffee-3.TSL coffee-320x200.png');
  const times = {};
  for (const method of ['0', '1', '2', '3', '4', '6', '7']) {
    times[method] = [];
    for (const fields of ['1', '2', '1']) {
      await page.selectOption('[data-option="-f"]', fields);
      await page.selectOption('[data-option="-m"]', method);
      const expected = `tsl5 ${fields === '2' ? '' : '-f 1 '}${method === '4' ? '' : `-m ${method} `}` +
        '-o coffee-3.TSL coffee-320x200.png';
      await page.waitForFunction((want) => document.getElementById('command').textContent === want, expected);
      const [measure, conversion] = await page.evaluate(() => [
        performance.getEntriesByType('measure').at(-1).duration,
        Number(document.querySelector('[data-figure="milliseconds"]').lastChild.textContent)]);
      times[method].push({preview: measure, conversion});
    }
  }
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  for (const [method, runs] of Object.entries(times)) {
    console.log(`method ${method}: preview ${median(runs.map((run) => run.preview)).toFixed(0)} ms at the median, ` +
      `conversion ${median(runs.map((run) => run.conversion)).toFixed(0)} ms`);
  }
  await page.context().close();
});

// The page's controls are tsl5's option table: every option the table gives
// the studio, with its default, range and choices, and nothing else; an
// option added to the table (the display mode here) is offered as it is.
test('the controls follow tsl5\'s option table, and the display mode converts as tsl5 does', async () => {
  const schema = JSON.parse(execFileSync(process.env.TSL5, ['--options-json']).toString());
  const page = await newPage('#card=_test1');
  await waitForCommand(page, (text) => text === 'tsl5 _test1');
  const shown = await page.$$eval('[data-option]', (controls) => controls.map((control) => ({
    name: control.dataset.option, value: control.value, min: control.min, max: control.max,
    choices: control.tagName === 'SELECT' ? Array.from(control.options).map((option) => option.value) : null})));
  const offered = schema.options.filter((option) => option.studio);
  assert.deepEqual(shown.map((control) => control.name).sort(), offered.map((option) => option.name).sort());
  for (const option of offered) {
    const control = shown.find((each) => each.name === option.name);
    assert.equal(control.value, option.default, option.name);
    if (option.min !== undefined && !option.choices) {
      assert.equal(Number(control.min), option.min, option.name);
      assert.equal(Number(control.max), option.max, option.name);
    }
    if (option.choices) {
      assert.deepEqual(control.choices, option.choices.filter((choice) => choice.studio).map((choice) => choice.value));
    }
  }
  await page.selectOption('[data-option="--timing"]', 'overscan');
  const command = await waitForCommand(page, (text) => text.includes('--timing overscan'));
  assert.equal(command, 'tsl5 --timing overscan _test1');
  assert.deepEqual(await page.$eval('#canvas', (canvas) => [canvas.width, canvas.height]), [416, 274]);
  const file = await download(page, '#download-tsl');
  tsl5(['--timing', 'overscan', '_test1', '-o', 'overscan.TSL'], folder);
  assert.deepEqual(readFileSync(file), readFileSync(path.join(folder, 'overscan.TSL')));
  await page.context().close();
});

test('a slow conversion overtaken by a newer one never shows', async () => {
  const page = await newPage('#card=_test2');
  await waitForCommand(page, (text) => text === 'tsl5 _test2');
  await page.click('#expert summary');  // the map depth is an expert's setting
  await page.fill('[data-option="-nnd"]', '16');
  await page.selectOption('[data-option="-m"]', '5');   // seconds to minutes
  await page.selectOption('[data-option="-m"]', '0');   // at once
  await waitForCommand(page, (text) => text === 'tsl5 -m 0 -nnd 16 _test2');
  await page.waitForTimeout(1500);
  assert.equal(await page.textContent('#command'), 'tsl5 -m 0 -nnd 16 _test2');
  await page.context().close();
});

// Drops a file on the page as a user's drag and drop does.
async function dropFile(page, name, bytes) {
  await page.evaluate(({name, bytes}) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], name));
    document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, {name, bytes: Array.from(bytes)});
}

test('a text file dropped in gives a message and the page keeps working', async () => {
  const page = await newPage();
  await dropFile(page, 'notes.txt', Buffer.from('not a picture\n'));
  await page.waitForSelector('#message:not([hidden])');
  assert.match(await page.textContent('#message'), /error - unknown source image file extension!/);
  await dropFile(page, 'coffee.jpg', readFileSync(path.join(data, 'coffee.jpg')));
  await waitForCommand(page, (text) => text === 'tsl5 coffee.jpg');
  assert.equal(await page.isHidden('#message'), true);
  await page.context().close();
});

test('a reload restores the settings and the test card', async () => {
  const page = await newPage('#card=_test1');
  await waitForCommand(page, (text) => text === 'tsl5 _test1');
  await page.selectOption('[data-option="-cd"]', 'st');
  await waitForCommand(page, (text) => text === 'tsl5 -cd st _test1');
  await page.reload();
  await waitForCommand(page, (text) => text === 'tsl5 -cd st _test1');
  assert.equal(await page.inputValue('[data-option="-cd"]'), 'st');
  await page.context().close();
});

test('wrong values in the address are named and replaced by their defaults', async () => {
  const page = await newPage('#-m=9&-f=banana&--gamma=99&-zz=1&-cd=st&card=_test1');
  await waitForCommand(page, (text) => text === 'tsl5 -cd st _test1');
  assert.equal(await page.inputValue('[data-option="-m"]'), '4');
  assert.equal(await page.inputValue('[data-option="-f"]'), '2');
  assert.equal(await page.inputValue('[data-option="--gamma"]'), '1');
  const message = await page.textContent('#message');
  for (const named of ['-m=9 (not one of its choices)', '-f=banana (not one of its choices)',
    '--gamma=99 (not from 0.2 to 5)', '-zz=1 (not a setting of the page)']) {
    assert.ok(message.includes(named), message);
  }
  assert.ok(!page.url().includes('banana') && page.url().includes('-cd=st'), page.url());
  await page.context().close();
});

test('a file chosen is let go, so that choosing it again opens it again', async () => {
  const page = await newPage();
  await openPicture(page, path.join(data, 'chelsea.tga'));
  await waitForCommand(page, (text) => text === 'tsl5 chelsea.tga');
  assert.equal(await page.inputValue('#file'), '');
  await page.context().close();
});

test('a reload brings back the picture last opened, with its settings', async () => {
  const page = await newPage();
  await openPicture(page, path.join(data, 'chelsea.tga'));
  await waitForCommand(page, (text) => text === 'tsl5 chelsea.tga');
  await page.selectOption('[data-option="-cd"]', 'st');
  await waitForCommand(page, (text) => text === 'tsl5 -cd st chelsea.tga');
  await page.reload();
  await waitForCommand(page, (text) => text === 'tsl5 -cd st chelsea.tga');
  assert.equal(await page.textContent('#picture-name'), 'chelsea.tga');
  await page.context().close();
});

test('A/B shows both figure sets', async () => {
  const page = await newPage('#card=_test2');
  await waitForCommand(page, (text) => text === 'tsl5 _test2');
  await page.waitForFunction(() => document.querySelector('[data-figure="scielab"]').lastChild.textContent !== '–');
  await page.click('#pin');
  await page.selectOption('[data-option="-m"]', '7');
  await waitForCommand(page, (text) => text === 'tsl5 -m 7 _test2');
  await page.waitForFunction(() => {
    const cells = document.querySelector('[data-figure="scielab"]').cells;
    return cells.length === 3 && cells[1].textContent !== '–' && cells[2].textContent !== '–' &&
      cells[1].textContent !== cells[2].textContent;
  });
  assert.equal(await page.isVisible('#pinned-canvas'), true);
  await page.context().close();
});

test('pointing at a line shows its palettes, and the error view the eye\'s error', async () => {
  const page = await newPage('#card=_test2');
  await waitForCommand(page, (text) => text === 'tsl5 _test2');
  await page.$eval('#zoom', (zoom) => {  // zoom 2 (from the fit the page chose)
    zoom.value = '2';
    zoom.dispatchEvent(new Event('input'));
  });
  await page.hover('#canvas', {position: {x: 2 * 200 + 1, y: 2 * 100 + 1}});  // column 200, line 100
  await page.waitForSelector('#timeline .swatch');
  assert.equal(await page.textContent('#timeline div'), 'line 100, column 200');
  assert.equal(await page.locator('#timeline .swatch').count(), 2 * 3 * 16);  // two fields of three palettes
  // at column 200 every register shows one palette of each field
  assert.equal((await page.locator('#timeline .swatch', {hasText: '•'}).count()), 2 * 16);
  await page.waitForFunction(() => document.querySelector('[data-figure="scielab"]').lastChild.textContent !== '–');
  await page.click('[data-view="error"]');
  const heat = await canvasPixels(page);
  const warm = heat.filter((value, i) => i % 4 === 0 && value > 0).length;
  assert.ok(warm > 1000, `${warm} pixels show an error`);
  await page.context().close();
});

test('a slow conversion shows its progress and can be cancelled, the controls back to the conversion shown',
  async () => {
    const page = await newPage('#card=_test2');
    await waitForCommand(page, (text) => text === 'tsl5 _test2');
    await page.click('#expert summary');  // the map depth is an expert's setting
    await page.fill('[data-option="-nnd"]', '16');
    await waitForCommand(page, (text) => text === 'tsl5 -nnd 16 _test2');
    await page.selectOption('[data-option="-m"]', '5');
    await page.waitForFunction(() => document.querySelector('#progress progress').value > 0);
    await page.click('#cancel');
    await page.waitForSelector('#message:not([hidden])');
    assert.equal(await page.textContent('#message'),
      'conversion cancelled: the settings are back to those of the picture shown');
    assert.equal(await page.isHidden('#progress'), true);
    assert.equal(await page.inputValue('[data-option="-m"]'), '4');
    assert.equal(await page.inputValue('[data-option="-nnd"]'), '16');
    assert.equal(await page.textContent('#command'), 'tsl5 -nnd 16 _test2');
    assert.ok(!page.url().includes('-m=5'), page.url());
    await page.context().close();
  });

test('a rectangle dragged over the picture becomes its crop', async () => {
  const page = await newPage();
  await openPicture(page, path.join(data, 'coffee.jpg'));  // 600 x 400
  await waitForCommand(page, (text) => text === 'tsl5 coffee.jpg');
  await page.click('#crop-start');
  const box = await (await page.waitForSelector('#crop-canvas')).boundingBox();
  const scale = box.width / 600;
  await page.mouse.move(box.x + 100 * scale, box.y + 50 * scale);
  await page.mouse.down();
  await page.mouse.move(box.x + 400 * scale, box.y + 250 * scale, {steps: 5});
  await page.mouse.up();
  const command = await waitForCommand(page, (text) => text.includes('--crop'));
  const [width, height, x, y] = command.match(/--crop (\d+)x(\d+)\+(\d+)\+(\d+)/).slice(1).map(Number);
  for (const [got, wanted] of [[width, 300], [height, 200], [x, 100], [y, 50]]) assert.ok(Math.abs(got - wanted) <= 2, command);
  // the crop belongs to its picture: the next picture converts whole
  await openPicture(page, path.join(data, 'chelsea.tga'));
  await waitForCommand(page, (text) => text === 'tsl5 chelsea.tga');
  await page.context().close();
});

test('a preset sets the quality alone, says so, and keeps the other settings', async () => {
  const page = await newPage('#card=_test1');
  await waitForCommand(page, (text) => text === 'tsl5 _test1');
  await page.selectOption('[data-option="-cd"]', 'st');
  await waitForCommand(page, (text) => text === 'tsl5 -cd st _test1');
  await page.click('[data-preset="fast"]');
  await waitForCommand(page, (text) => text.includes('-m 0') && text.includes('-cd st'));
  assert.equal(await page.textContent('#message'), 'preset fast: method 0, the quickest; the other settings are kept');
  await page.click('[data-preset="specified"]');
  await waitForCommand(page, (text) => text === 'tsl5 -cd st _test1');
  await page.context().close();
});

// The 50 Hz view draws each field for the display's frames within its 20 ms
// and says when the display's rate is not a multiple of 50 (headless
// Chromium draws 60 frames a second).
test('the fields at 50 Hz follow the display\'s frames and tell of an uneven rate', async () => {
  const page = await newPage('#card=_test2');
  await waitForCommand(page, (text) => text === 'tsl5 _test2');
  await page.click('[data-view="alternate"]');
  const distinct = await page.evaluate(async () => {
    const seen = new Set();
    for (let frame = 0; frame < 30; ++frame) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const canvas = document.getElementById('canvas');
      seen.add(canvas.toDataURL());
    }
    return seen.size;
  });
  assert.equal(distinct, 2, 'field 0 and field 1 in turn');
  await page.waitForFunction(() => document.getElementById('rate-note').textContent !== '');
  assert.match(await page.textContent('#rate-note'), /^this display runs at \d+ Hz, not a multiple of 50/);
  await page.context().close();
});

test('the keyboard reaches every control, opens a picture and works the view', async () => {
  const page = await newPage();
  await settingsShown(page);
  // the expert settings open from the keyboard too
  await page.focus('#expert summary');
  await page.keyboard.press('Enter');
  assert.equal(await page.getAttribute('#expert', 'open'), '');
  const reached = new Set();
  for (let press = 0; press < 200; ++press) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => document.activeElement.id || document.activeElement.dataset.option || ''));
  }
  const controls = await page.$$eval('[data-option]', (all) => all.map((control) => control.dataset.option));
  for (const needed of ['open', 'card', 'auto', 'convert', 'zoom', 'pin', ...controls]) {
    assert.ok(reached.has(needed) || reached.has('setting' + needed.replace(/-/g, '_')), needed);
  }
  // Enter on "Open a picture…" opens the file chooser (the browser's own
  // dialog is left out: its input is filled as a chooser fills it)
  await page.evaluate(() => {
    window.choosers = 0;
    document.getElementById('file').addEventListener('click', (event) => {
      ++window.choosers;
      event.preventDefault();
    });
  });
  await page.focus('#open');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => window.choosers), 1);
  await openPicture(page, path.join(data, 'chelsea.tga'));
  await waitForCommand(page, (text) => text === 'tsl5 chelsea.tga');
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('a');
  assert.equal(await page.isVisible('#pinned-caption'), true, 'A pins the result');
  for (let press = 0; press < 8; ++press) await page.keyboard.press('+');
  assert.equal(await page.textContent('#zoom-text'), '8x');
  await page.keyboard.press('-');
  assert.equal(await page.textContent('#zoom-text'), '7x');
  await page.keyboard.press('0');
  assert.match(await page.textContent('#zoom-text'), /^fit \([\d.]+x\)$/);
  await page.keyboard.press('f');
  assert.equal(await page.getAttribute('[data-view="alternate"]', 'class'), 'chosen');
  await page.keyboard.press('e');
  assert.equal(await page.getAttribute('[data-view="eye"]', 'class'), 'chosen');
  await page.context().close();
});

// Two converted pictures in the tray make a disk: the same bytes tsldisk
// writes for the files the page downloads, as mtools reads it.
test('the tray\'s pictures download as a disk that boots into their slideshow', async () => {
  const page = await newPage('#card=_test1');
  await waitForCommand(page, (text) => text === 'tsl5 _test1');
  await page.click('#add-to-tray');
  const first = await download(page, '#download-tsl');
  await page.selectOption('#card', '_test2');
  await waitForCommand(page, (text) => text === 'tsl5 _test2');
  await page.click('#add-to-tray');
  const second = await download(page, '#download-tsl');
  assert.equal(await page.textContent('#tray-list'), '_test1.TSL×_test2.TSL×');
  await page.fill('#tray-seconds', '5');
  const disk = await download(page, '#download-disk');
  assert.equal(path.basename(disk), 'slides.st');
  execFileSync(process.env.TSLDISK, ['-q', '--seconds', '5', '-o', 'expected.st', first, second], {cwd: folder});
  assert.deepEqual(readFileSync(disk), readFileSync(path.join(folder, 'expected.st')));
  const listing = execFileSync('mdir', ['-b', '-i', disk, '::/']).toString();
  assert.equal(listing, '::/AUTO/\n::/_TEST1.TSL\n::/_TEST2.TSL\n::/SLIDES.INF\n');
  await page.context().close();
});

test('a failure says why and takes away the picture, command line and downloads of the last good settings',
  async () => {
    const page = await newPage('#card=_test1');
    await waitForCommand(page, (text) => text === 'tsl5 _test1');
    await page.selectOption('[data-option="-fm"]', '1');
    await page.waitForFunction(() => document.getElementById('message').textContent ===
      "error - 'shared bitmap' field mode requires fields==1 for colour reduction");
    assert.equal(await page.textContent('#command'), '');
    assert.equal(await page.isDisabled('#download-tsl'), true);
    assert.ok((await canvasPixels(page)).every((value) => value === 0), 'the old picture is gone');
    await page.selectOption('[data-option="-f"]', '1');
    await waitForCommand(page, (text) => text === 'tsl5 -f 1 -fm 1 _test1');
    assert.equal(await page.isDisabled('#download-tsl'), false);
    assert.equal(await page.isHidden('#message'), true);
    // a JPEG cut short converts, with a word on it
    const cut = path.join(folder, 'cut.jpg');
    writeFileSync(cut, readFileSync(path.join(data, 'coffee.jpg')).subarray(0, 30000));
    await openPicture(page, cut);
    await waitForCommand(page, (text) => text.endsWith(' cut.jpg'));
    assert.equal(await page.textContent('#message'), 'the picture may be damaged: JPEG: Premature end of JPEG file');
    await page.context().close();
  });

test('A/B split shows A left of the slider and B right of it', async () => {
  const page = await newPage('#card=_test1');
  await waitForCommand(page, (text) => text === 'tsl5 _test1');
  await page.click('#pin');
  await page.selectOption('[data-option="-cd"]', 'st');
  await waitForCommand(page, (text) => text === 'tsl5 -cd st _test1');
  const b = await canvasPixels(page);
  await page.check('#split');
  await page.fill('#split-at', '100');
  await page.dispatchEvent('#split-at', 'input');
  const split = await canvasPixels(page);
  const at = (pixels, x, y) => pixels.slice((y * 320 + x) * 4, (y * 320 + x) * 4 + 4).join();
  assert.equal(at(split, 250, 100), at(b, 250, 100));  // B on the right
  assert.equal(await page.isHidden('#pinned-scroller'), true);
  let differs = 0;  // A on the left: the STE ramp, not the ST one
  for (let x = 0; x < 99; ++x) if (at(split, x, 100) !== at(b, x, 100)) ++differs;
  assert.ok(differs > 10, `${differs} columns differ on the left`);
  // the line is dragged on the picture itself, at any zoom
  await page.$eval('#zoom', (zoom) => {
    zoom.value = '3';
    zoom.dispatchEvent(new Event('input'));
  });
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.move(box.x + 3 * 100, box.y + 3 * 50);
  await page.mouse.down();
  await page.mouse.move(box.x + 3 * 200 + 1, box.y + 3 * 60, {steps: 4});
  await page.mouse.up();
  assert.equal(await page.inputValue('#split-at'), '200');
  const dragged = await canvasPixels(page);
  let left = 0;
  for (let x = 0; x < 199; ++x) if (at(dragged, x, 100) !== at(b, x, 100)) ++left;
  assert.ok(left > differs, `A reaches column 200 now (${left} columns differ)`);
  assert.equal(at(dragged, 250, 100), at(b, 250, 100));
  await page.context().close();
});
