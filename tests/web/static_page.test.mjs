// The studio's page as static files (make web), in a real browser (Debian's
// chromium, headless, driven by Playwright), served by a plain file server
// started here: the converter runs in the page's worker, and what the page
// downloads is what tsl5 and tsldisk write.
//
// TSL5_WEB: the folder make web fills; TSL5, TSLVIEW, TSLDISK, TSLROM: the
// native programs, TSLSHOW their TOS program;
// TSL5_TEST_DATA: the test pictures; CHROMIUM: the browser.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {deflateSync, gzipSync} from 'node:zlib';
import {chromium} from '../studio/page/node_modules/playwright-core/index.mjs';

const web = path.resolve(process.env.TSL5_WEB || '');
const data = path.resolve(process.env.TSL5_TEST_DATA || '');
const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm'};

let server;
let address;
let browser;
let folder;
// what the server sent: path -> bytes, and the same gzipped
const sent = new Map();

before(async () => {
  assert.ok(existsSync(path.join(web, 'tsl5.wasm')),
            `the page is not built (${web}): run make web, which needs the package emscripten`);
  folder = mkdtempSync(path.join(tmpdir(), 'tsl5-static-page-'));
  server = createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://here').pathname).replace(/^\/$/, '/index.html');
    const file = path.join(web, path.normalize(name));
    if (!file.startsWith(web + path.sep) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const bytes = readFileSync(file);
    sent.set(name, {bytes: bytes.length, gzipped: gzipSync(bytes).length});
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'}).end(bytes);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  address = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({executablePath: process.env.CHROMIUM, args: ['--no-sandbox']});
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(folder, {recursive: true, force: true});
});

async function newPage(hash = '') {
  const context = await browser.newContext({acceptDownloads: true});
  const page = await context.newPage();
  await page.goto(address + hash);
  return page;
}

async function waitForCommand(page, expected) {
  await page.waitForFunction((want) => document.getElementById('command').textContent === want, expected);
}

async function download(page, button) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  const saved = path.join(mkdtempSync(path.join(folder, 'download-')), file.suggestedFilename());
  await file.saveAs(saved);
  return saved;
}

// The file tsl5 writes for the command line the page shows.
function tsl5File(command) {
  const args = command.split(' ').slice(1);
  const picture = args.at(-1);
  const work = mkdtempSync(path.join(folder, 'tsl5-'));
  if (!picture.startsWith('_test')) copyFileSync(path.join(data, picture), path.join(work, picture));
  // the command's own output name (its extension says the kind of file), else tsl5's own
  const named = args.indexOf('-o');
  const output = named >= 0 ? args[named + 1] : picture.replace(/\.[^.]*$/, '') + '.TSL';
  execFileSync(path.resolve(process.env.TSL5), ['-q', ...args], {cwd: work, stdio: ['ignore', 'ignore', 'inherit']});
  return readFileSync(path.join(work, output));
}

// Opening a PNG converts it in the page; the file it downloads is tsl5's,
// whichever settings the page's address holds.
const settingsTable = [
  ['', 'tsl5 -o astronau.TSL astronaut.png'],
  ['#-m=7&-f=1&-cd=st', 'tsl5 -f 1 -m 7 -cd st -o astronau.TSL astronaut.png'],
  ['#--timing=overscan&-fm=1&-f=1', 'tsl5 -f 1 -fm 1 --timing overscan -o astronau.TSL astronaut.png'],
  ['#-m=1&--format=spc', 'tsl5 -m 1 --format spc -o astronau.SPC astronaut.png'],
  ['#--fit=fill&--gamma=1.4&--saturation=1.2&-s=1',
   'tsl5 --fit fill --gamma 1.4 --saturation 1.2 -s 1 -o astronau.TSL astronaut.png'],
];
for (const [hash, command] of settingsTable) {
  test(`the page's file is tsl5's: ${command}`, async () => {
    const page = await newPage(hash);
    await page.waitForSelector('[data-option="-m"]');
    await page.setInputFiles('#file', path.join(data, 'astronaut.png'));
    await waitForCommand(page, command);
    assert.deepEqual(readFileSync(await download(page, '#download-tsl')), tsl5File(command));
    await page.context().close();
  });
}

// The canvas's pixels, and a PNG file's as the browser reads it.
async function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
  });
}

async function pngPixels(page, file) {
  return page.evaluate(async (bytes) => {
    const image = await createImageBitmap(new Blob([new Uint8Array(bytes)], {type: 'image/png'}));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return Array.from(context.getImageData(0, 0, image.width, image.height).data);
  }, Array.from(readFileSync(file)));
}

test('the page shows, and its preview PNG holds, what tslview shows of its file', async () => {
  const page = await newPage();
  await page.waitForSelector('[data-option="-m"]');
  await page.setInputFiles('#file', path.join(data, 'dusk.png'));
  await waitForCommand(page, 'tsl5 dusk.png');
  const file = await download(page, '#download-tsl');
  execFileSync(path.resolve(process.env.TSLVIEW), ['-q', file]);
  const shown = await pngPixels(page, file.replace(/\.TSL$/, '.png'));
  assert.deepEqual(await canvasPixels(page), shown);
  const preview = await download(page, '#download-png');
  assert.deepEqual(await pngPixels(page, preview), shown);
  assert.ok(readFileSync(preview).length < 320 * 200 * 3 / 2, 'the downloaded preview is compressed');
  await page.context().close();
});

test('a crop converts as tsl5\'s', async () => {
  const page = await newPage();
  await page.waitForSelector('[data-option="-m"]');
  await page.setInputFiles('#file', path.join(data, 'astronaut.png'));
  await waitForCommand(page, 'tsl5 -o astronau.TSL astronaut.png');
  await page.fill('[data-option="--crop"]', '400x300+20+10');
  await page.press('[data-option="--crop"]', 'Enter');
  const command = 'tsl5 --crop 400x300+20+10 -o astronau.TSL astronaut.png';
  await waitForCommand(page, command);
  assert.deepEqual(readFileSync(await download(page, '#download-tsl')), tsl5File(command));
  await page.context().close();
});

test('the page says where it converts, and what the first load costs', async () => {
  sent.clear();
  const started = Date.now();
  const page = await newPage('#card=_test1');
  await waitForCommand(page, 'tsl5 _test1');
  const interactive = Date.now() - started;
  assert.equal(await page.textContent('#about'), 'converting in this browser: WebAssembly on one thread');
  const total = (key) => [...sent.values()].reduce((sum, file) => sum + file[key], 0);
  console.log(`first load: ${sent.size} files, ${total('bytes')} bytes (${total('gzipped')} gzipped); ` +
              `a converted test card shown ${interactive} ms after the address was opened`);
  await page.context().close();
});

test('a file that is not a picture gets a clear message, and the page goes on', async () => {
  const page = await newPage();
  await page.waitForSelector('[data-option="-m"]');
  await page.setInputFiles('#file', {name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('not a picture\n')});
  await page.waitForSelector('#message:not([hidden])');
  assert.equal(await page.textContent('#message'), 'notes.txt is not a picture this browser can read');
  await page.setInputFiles('#file', path.join(data, 'dusk.png'));
  await waitForCommand(page, 'tsl5 dusk.png');
  await page.context().close();
});

// A picture bomb: a 20000 x 20000 PNG's header and nothing more. Refused by
// its header, before the browser would take gigabytes to decode it.
test('a picture too large is refused from its header, naming its size', async () => {
  const page = await newPage();
  await page.waitForSelector('[data-option="-m"]');
  const header = Buffer.alloc(33);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]).copy(header, 0);
  header.write('IHDR', 12, 'latin1');
  header.writeUInt32BE(20000, 16);
  header.writeUInt32BE(20000, 20);
  header.set([8, 2, 0, 0, 0], 24);
  await page.setInputFiles('#file', {name: 'bomb.png', mimeType: 'image/png', buffer: header});
  await page.waitForSelector('#message:not([hidden])');
  assert.equal(await page.textContent('#message'),
               'the picture is 20000 x 20000 (400 megapixels); the studio takes at most 64');
  await page.setInputFiles('#file', path.join(data, 'dusk.png'));
  await waitForCommand(page, 'tsl5 dusk.png');
  await page.context().close();
});

test('a slow conversion shows its progress and can be cancelled; the next one converts', async () => {
  const page = await newPage('#card=_test2');
  await waitForCommand(page, 'tsl5 _test2');
  await page.click('#expert summary');
  await page.fill('[data-option="-nnd"]', '16');
  await waitForCommand(page, 'tsl5 -nnd 16 _test2');
  await page.selectOption('[data-option="-m"]', '5');
  await page.waitForFunction(() => document.querySelector('#progress progress').value > 0);
  await page.click('#cancel');
  await page.waitForSelector('#message:not([hidden])');
  assert.equal(await page.textContent('#message'),
    'conversion cancelled: the settings are back to those of the picture shown');
  assert.equal(await page.inputValue('[data-option="-m"]'), '4');
  await page.selectOption('[data-option="-m"]', '1');
  await waitForCommand(page, 'tsl5 -m 1 -nnd 16 _test2');
  await page.context().close();
});

test('a reload restores the settings and the picture', async () => {
  const page = await newPage();
  await page.waitForSelector('[data-option="-m"]');
  await page.setInputFiles('#file', path.join(data, 'dusk.png'));
  await waitForCommand(page, 'tsl5 dusk.png');
  await page.selectOption('[data-option="-cd"]', 'st');
  await waitForCommand(page, 'tsl5 -cd st dusk.png');
  await page.reload();
  await waitForCommand(page, 'tsl5 -cd st dusk.png');
  assert.equal(await page.inputValue('[data-option="-cd"]'), 'st');
  await page.context().close();
});

test('wrong values in the address are named and replaced by their defaults', async () => {
  const page = await newPage('#-m=9&--gamma=99&-cd=st');
  await page.waitForSelector('[data-option="-m"]');
  await page.waitForFunction(() => document.getElementById('message').textContent.includes('-m=9'));
  assert.equal(await page.inputValue('[data-option="-m"]'), '4');
  assert.equal(await page.inputValue('[data-option="--gamma"]'), '1');
  assert.equal(await page.inputValue('[data-option="-cd"]'), 'st');
  assert.ok((await page.textContent('#message')).includes('--gamma=99 (not from 0.2 to 5)'));
  await page.context().close();
});

test('the tray\'s pictures download as tsldisk\'s disk, which mtools reads', async () => {
  const page = await newPage('#card=_test1');
  await waitForCommand(page, 'tsl5 _test1');
  await page.click('#add-to-tray');
  const first = await download(page, '#download-tsl');
  await page.selectOption('#card', '_test2');
  await waitForCommand(page, 'tsl5 _test2');
  await page.click('#add-to-tray');
  const second = await download(page, '#download-tsl');
  await page.fill('#tray-seconds', '5');
  const disk = await download(page, '#download-disk');
  const expected = path.join(folder, 'expected.st');
  execFileSync(path.resolve(process.env.TSLDISK), ['-q', '--seconds', '5', '-o', expected, first, second]);
  assert.deepEqual(readFileSync(disk), readFileSync(expected));
  const listing = execFileSync('mdir', ['-b', '-i', disk, '::/']).toString();
  assert.equal(listing, '::/AUTO/\n::/_TEST1.TSL\n::/_TEST2.TSL\n::/SLIDES.INF\n');
  await page.context().close();
});

test('the ROM image and TSLSHOW.TOS download as the programs make them', async () => {
  const page = await newPage('#card=_test1');
  await waitForCommand(page, 'tsl5 _test1');
  const file = await download(page, '#download-tsl');
  const rom = await download(page, '#download-rom');
  execFileSync(path.resolve(process.env.TSLROM), ['-q', '-o', path.join(folder, 'expected.img'), file]);
  assert.deepEqual(readFileSync(rom), readFileSync(path.join(folder, 'expected.img')));
  const program = await download(page, 'a[download="TSLSHOW.TOS"]');
  assert.deepEqual(readFileSync(program), readFileSync(process.env.TSLSHOW));
  await page.context().close();
});

// How long a changed setting takes to show on a 320 x 200 picture, read
// from the page's own performance measures: reported, not judged here.
test('a changed setting shows its preview quickly', async () => {
  const page = await newPage();
  await page.waitForSelector('[data-option="-m"]');
  await page.setInputFiles('#file', path.join(data, 'coffee-320x200.png'));
  await waitForCommand(page, 'tsl5 -o coffee-3.TSL coffee-320x200.png');
  for (const method of ['0', '1', '2', '3', '4', '6', '7']) {
    const runs = [];
    for (const fields of ['1', '2', '1']) {
      await page.selectOption('[data-option="-f"]', fields);
      await page.selectOption('[data-option="-m"]', method);
      await waitForCommand(page, `tsl5 ${fields === '2' ? '' : '-f 1 '}${method === '4' ? '' : `-m ${method} `}` +
        '-o coffee-3.TSL coffee-320x200.png');
      runs.push(await page.evaluate(() => ({
        preview: performance.getEntriesByType('measure').at(-1).duration,
        conversion: Number(document.querySelector('[data-figure="milliseconds"]').lastChild.textContent)})));
    }
    const median = (key) => runs.map((run) => run[key]).sort((a, b) => a - b)[1].toFixed(0);
    console.log(`method ${method}: preview ${median('preview')} ms at the median, conversion ${median('conversion')} ms`);
  }
  await page.context().close();
});

// A PNG of width x height with a smooth pattern.
function patternPng(width, height) {
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0, at = 0; y < height; ++y) {
    rows[at++] = 0;
    for (let x = 0; x < width; ++x) {
      rows[at++] = (x * 7 + y * 13) & 255;
      rows[at++] = (x * 3 + y * 5) & 255;
      rows[at++] = (x + y) & 255;
    }
  }
  const chunk = (type, body) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(body.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([Buffer.from(type), body])));
    return Buffer.concat([length, Buffer.from(type), body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', deflateSync(rows, {level: 1})), chunk('IEND', Buffer.alloc(0))]);
}

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

test('a 12-megapixel photo converts within the converter\'s 512 MB', async () => {
  const file = path.join(folder, 'twelve.png');
  writeFileSync(file, patternPng(4000, 3000));
  const page = await newPage();
  await page.waitForSelector('[data-option="-m"]');
  const reply = await page.evaluate(async (bytes) => {
    const {api, readReply} = await import('./api.js');
    const form = new FormData();
    form.append('picture', new Blob([new Uint8Array(bytes)], {type: 'image/png'}), 'twelve.png');
    const kept = await (await api('/api/picture', {method: 'POST', body: form})).json();
    const request = new FormData();
    request.append('picture_id', kept.picture);
    request.append('settings', '{}');
    request.append('sequence', '1');
    const started = performance.now();
    const converted = await readReply(await api('/api/convert', {method: 'POST', body: request}));
    return {error: converted.error, memory: converted.memory_bytes, milliseconds: performance.now() - started};
  }, Array.from(readFileSync(file)));
  assert.equal(reply.error, undefined);
  console.log(`12 megapixels: converted in ${reply.milliseconds.toFixed(0)} ms; the converter holds ` +
              `${(reply.memory / 1048576).toFixed(0)} MB`);
  await page.context().close();
});
