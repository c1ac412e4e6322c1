// The studio's page as static files (make web), in a real browser (Debian's
// chromium, headless, driven by Playwright), served by a plain file server
// started here: the converter runs in the page's worker, and what the page
// downloads is what tsl5 and tsldisk write.
//
// TSL5_WEB: the folder make web fills; TSL5, TSLDISK: the native programs;
// TSL5_TEST_DATA: the test pictures; CHROMIUM: the browser.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {gzipSync} from 'node:zlib';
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
  execFileSync(path.resolve(process.env.TSL5), ['-q', ...args.slice(0, -1), '-o', 'expected.TSL', picture],
               {cwd: work, stdio: ['ignore', 'ignore', 'inherit']});
  return readFileSync(path.join(work, 'expected.TSL'));
}

// Opening a PNG converts it in the page; the file it downloads is tsl5's,
// whichever settings the page's address holds.
const settingsTable = [
  ['', 'tsl5 -o astronau.TSL astronaut.png'],
  ['#-m=7&-f=1&-cd=st', 'tsl5 -f 1 -m 7 -cd st -o astronau.TSL astronaut.png'],
  ['#--timing=overscan&-fm=1&-f=1', 'tsl5 -f 1 -fm 1 --timing overscan -o astronau.TSL astronaut.png'],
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

test('a slow conversion shows its progress and can be cancelled; the next one converts', async () => {
  const page = await newPage('#card=_test2');
  await waitForCommand(page, 'tsl5 _test2');
  await page.click('#expert summary');
  await page.fill('[data-option="-nnd"]', '16');
  await page.selectOption('[data-option="-m"]', '5');
  await page.waitForFunction(() => document.querySelector('#progress progress').value > 0);
  await page.click('#cancel');
  await page.waitForSelector('#message:not([hidden])');
  assert.equal(await page.textContent('#message'), 'conversion cancelled');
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
