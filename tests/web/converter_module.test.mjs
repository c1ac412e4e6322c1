// The converter built for the browser, run in Node.js: for a PNG it gives
// the very file tsl5 writes for the same settings, says why it refuses
// what it refuses, and stays usable after every call.
//
// TSL5_WEB: the folder `make web` fills; TSL5: the native converter;
// TSL5_TEST_DATA: the test pictures.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync, copyFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {after, before, describe, test} from 'node:test';
import {decodePng} from './png_rgb.mjs';

const web = path.resolve(process.env.TSL5_WEB || '');
const tsl5 = path.resolve(process.env.TSL5 || '');
const data = path.resolve(process.env.TSL5_TEST_DATA || '');

let module;
let progressSeen = [];
const work = mkdtempSync(path.join(tmpdir(), 'tsl5-web-'));

before(async () => {
  const script = path.join(web, 'tsl5.js');
  assert.ok(existsSync(script),
            `the WebAssembly converter is not built (${script}): run make web, which needs the package emscripten`);
  // The module finds its files beside itself in Node.js through __dirname.
  globalThis.__dirname = web;
  const {default: createTsl5} = await import(pathToFileURL(script).href);
  module = await createTsl5({
    wasmBinary: readFileSync(path.join(web, 'tsl5.wasm')),
    onProgress: (fraction) => progressSeen.push(fraction),
  });
});
after(() => rmSync(work, {recursive: true, force: true}));

function text(pointer) {
  return module.UTF8ToString(pointer);
}

function withString(value, use) {
  const bytes = module.lengthBytesUTF8(value) + 1;
  const pointer = module._malloc(bytes);
  module.stringToUTF8(value, pointer, bytes);
  try {
    return use(pointer);
  } finally {
    module._free(pointer);
  }
}

// The picture's pixels with a fourth byte each, as a canvas gives them.
function withAlpha(picture) {
  const rgba = new Uint8Array(picture.width * picture.height * 4).fill(255);
  for (let i = 0; i < picture.width * picture.height; ++i) rgba.set(picture.rgb.subarray(3 * i, 3 * i + 3), 4 * i);
  return {width: picture.width, height: picture.height, rgba};
}

// Converts the picture with tsl5's arguments in the module: its status, file and messages.
function convertInModule(picture, name, args) {
  const bytes = picture.rgba ?? picture.rgb;
  const pixels = module._malloc(Math.max(bytes.length, 1));
  module.HEAPU8.set(bytes, pixels);
  try {
    const status = withString(args.join('\n'), (argsPointer) => withString(name, (namePointer) =>
      module._tsl5_convert(argsPointer, namePointer, pixels, picture.width, picture.height, picture.rgba ? 4 : 3)));
    const start = module._tsl5_file();
    return {
      status,
      text: text(module._tsl5_text()),
      file: Buffer.from(module.HEAPU8.slice(start, start + module._tsl5_file_size())),
      outputName: text(module._tsl5_output_name()),
      fields: module._tsl5_field_count(),
    };
  } finally {
    module._free(pixels);
  }
}

// The file tsl5 writes for the picture with the same arguments.
function convertNatively(file, args) {
  const folder = mkdtempSync(path.join(work, 'native-'));
  copyFileSync(path.join(data, file), path.join(folder, file));
  execFileSync(tsl5, ['-q', ...args, file], {cwd: folder, stdio: ['ignore', 'ignore', 'inherit']});
  return readFileSync(path.join(folder, file.replace(/\.png$/, '.TSL')));
}

describe('the same file as tsl5', () => {
  const cases = [
    ['astronaut.png', []],
    ['astronaut.png', ['-m', '7']],
    ['astronaut.png', ['-m', '7', '-f', '1']],
    ['dusk.png', ['-m', '7', '-f', '1', '-cd', 'st']],
    ['astronaut.png', ['-cd', 'st']],
    ['astronaut.png', ['-f', '1', '-fm', '1'], 'rgba'],
    ['astronaut.png', ['--timing', 'overscan']],
    ['astronaut.png', ['--fit', 'fill', '--gamma', '1.4', '--contrast', '0.2', '--brightness', '-0.05',
                       '--saturation', '1.2']],
    ['astronaut.png', ['--fit', 'fit', '--crop', '200x120+10+20']],
    ['coffee-320x200.png', ['-s', '1']],
    ['coffee-320x200.png', ['-m', '6']],
    ['coffee-320x200.png', ['-m', '3', '-f', '1']],
    ['dusk.png', ['-et', '1', '-ei', '3', '-el', '90']],
    ['dusk.png', ['-dt', '5', '-dl', '0.8', '-lt', '1', '-cd', '5']],
    ['astronaut-pal8.png', ['-f', '1'], 'rgba'],
  ];
  // (some hand in a canvas's four bytes a pixel)
  for (const [file, args, layout = 'rgb'] of cases) {
    test(`${file} ${args.join(' ') || '(defaults)'} ${layout}`, () => {
      const decoded = decodePng(readFileSync(path.join(data, file)));
      const converted = convertInModule(layout === 'rgba' ? withAlpha(decoded) : decoded, file, args);
      assert.equal(converted.status, 0, converted.text);
      assert.equal(converted.outputName, file.replace(/\.png$/, '.TSL'));
      assert.ok(converted.file.equals(convertNatively(file, args)), 'the files differ');
    });
  }
});

describe('refusals', () => {
  const picture = {width: 2, height: 2, rgb: new Uint8Array(12)};

  test('an option tsl5 refuses is refused with its message, and the module goes on', () => {
    const refused = convertInModule(picture, 'a.png', ['--fit', 'sideways']);
    assert.equal(refused.status, 1);
    assert.match(refused.text, /fit/);
    const next = convertInModule(picture, 'a.png', []);
    assert.equal(next.status, 0, next.text);
  });

  test('one picture at a time', () => {
    const converted = convertInModule(picture, 'a.png', ['b.png']);
    assert.equal(converted.status, 1);
    assert.equal(converted.text, 'one picture at a time');
  });

  test('no pixels is no picture', () => {
    const converted = convertInModule({width: 0, height: 0, rgb: new Uint8Array(0)}, 'a.png', []);
    assert.equal(converted.status, 1);
    assert.equal(converted.text, 'error reading source image!');
  });
});

test('progress is told while converting, up to the end', () => {
  progressSeen = [];
  const converted = convertInModule({width: 4, height: 4, rgb: new Uint8Array(48).fill(90)}, 'grey.png', ['-m', '7']);
  assert.equal(converted.status, 0, converted.text);
  assert.ok(progressSeen.length > 1, `${progressSeen.length} reports`);
  assert.ok(progressSeen.every((fraction, i) => fraction >= 0 && fraction <= 1 && (i === 0 || fraction >= progressSeen[i - 1])));
});

test('the option table is tsl5 --options-json', () => {
  const schema = text(module._tsl5_options_json());
  assert.deepEqual(JSON.parse(schema), JSON.parse(execFileSync(tsl5, ['--options-json']).toString()));
});
