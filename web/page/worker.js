// The studio's back end inside the browser: a worker that holds the
// converter (WebAssembly) and the pictures the page opened, decoded by the
// browser. It answers the calls the page makes of the studio's server with
// the same replies, one call at a time; the page never waits on it.

import {headerBytes, pictureSize} from './picture_size.js';
import {pngFile} from './png_file.js';
import createTsl5 from './tsl5.js';

const maxPixels = 64 * 1000 * 1000;  // as the studio's server takes at most
const keptPictures = 4;

let tsl5 = null;
let converting = 0;  // the sequence of the conversion running, for its progress
const pictures = new Map();  // id -> {pointer, width, height, name}, the newest last
let nextPicture = 1;

function reply(status, body, parts = []) {
  return {status, body, parts};
}

function text(pointer) {
  return tsl5.UTF8ToString(pointer);
}

function withString(value, use) {
  const bytes = tsl5.lengthBytesUTF8(value) + 1;
  const pointer = tsl5._malloc(bytes);
  tsl5.stringToUTF8(value, pointer, bytes);
  try {
    return use(pointer);
  } finally {
    tsl5._free(pointer);
  }
}

// The converter's reply to the last call, its parts made Blobs (its
// pictures PNG files), and the bytes of each part by name.
async function converterReply(status, size) {
  const body = JSON.parse(text(tsl5._tsl5_reply()));
  const parts = [];
  const bytesOf = {};
  for (let part = 0; part < tsl5._tsl5_part_count(); ++part) {
    const start = tsl5._tsl5_part_data(part);
    const bytes = tsl5.HEAPU8.slice(start, start + tsl5._tsl5_part_size(part));
    const name = text(tsl5._tsl5_part_name(part));
    const type = text(tsl5._tsl5_part_type(part));
    bytesOf[name] = bytes;
    parts.push([name, type === 'image/x-rgb' ? pngFile(bytes, size.width, size.height) : new Blob([bytes], {type})]);
  }
  for (const part of parts) part[1] = await part[1];
  return {...reply(status, body, parts), bytesOf};
}

// The refusal of a picture above the limit, named by its size.
function tooLarge({width, height}) {
  const megapixels = Number((width * height / 1e6).toPrecision(10));
  return reply(413, {error: `the picture is ${width} x ${height} (${megapixels} megapixels); the studio takes at most 64`});
}

const calls = {
  options() {
    return reply(200, JSON.parse(text(tsl5._tsl5_options_json())));
  },

  // The browser decodes the picture: its pixels as the file holds them, no
  // colour management, alpha left beside them.
  async picture({blob, name}) {
    const header = pictureSize(new Uint8Array(await blob.slice(0, headerBytes).arrayBuffer()));
    if (header && header.width * header.height > maxPixels) return tooLarge(header);
    let bitmap;
    try {
      bitmap = await createImageBitmap(blob, {premultiplyAlpha: 'none', colorSpaceConversion: 'none'});
    } catch (error) {
      return reply(415, {error: `${name} is not a picture this browser can read`});
    }
    const {width, height} = bitmap;
    if (width * height > maxPixels) {
      bitmap.close();
      return tooLarge({width, height});
    }
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const rgba = context.getImageData(0, 0, width, height).data;
    const pointer = tsl5._malloc(rgba.length);
    if (!pointer) return reply(507, {error: 'the page has no room for this picture'});
    tsl5.HEAPU8.set(rgba, pointer);
    const id = String(nextPicture++);
    pictures.set(id, {pointer, width, height, name});
    while (pictures.size > keptPictures) {
      const [oldest, picture] = pictures.entries().next().value;
      tsl5._free(picture.pointer);
      pictures.delete(oldest);
    }
    return reply(200, {picture: id});
  },

  async convert({pictureId, card, settings, sequence}) {
    const picture = pictureId ? pictures.get(pictureId) : null;
    if (pictureId && !picture) return reply(410, {error: 'the studio no longer keeps the picture: send it again'});
    const request = JSON.stringify(card ? {settings, card} : {settings, name: picture.name});
    converting = sequence;
    const status = withString(request, (requestPointer) => picture
      ? tsl5._tsl5_studio_convert(requestPointer, picture.pointer, picture.width, picture.height, 4)
      : tsl5._tsl5_studio_convert(requestPointer, 0, 0, 0, 4));
    converting = 0;
    if (status !== 200) return reply(status, JSON.parse(text(tsl5._tsl5_reply())));
    const converted = await converterReply(status, JSON.parse(text(tsl5._tsl5_reply())));
    // (and how much memory the converter holds now, which the server has no word for)
    Object.assign(converted.body, {picture: pictureId || '', sequence, memory_bytes: tsl5.HEAPU8.buffer.byteLength});
    // what the figures are measured from, in the other worker
    converted.measured = {settings, file: converted.bytesOf.file, source: converted.bytesOf.source};
    return converted;
  },

  // The tray's picture files on a disk that boots into their slideshow.
  async disk({pictures, seconds}) {
    const files = await Promise.all(pictures.map(async ({blob}) => new Uint8Array(await blob.arrayBuffer())));
    const total = files.reduce((sum, file) => sum + file.length, 0);
    const filesPointer = tsl5._malloc(Math.max(total, 1));
    const sizesPointer = tsl5._malloc(Math.max(files.length, 1) * 4);
    let at = filesPointer;
    files.forEach((file, i) => {
      tsl5.HEAPU8.set(file, at);
      at += file.length;
      new DataView(tsl5.HEAPU8.buffer).setInt32(sizesPointer + i * 4, file.length, true);
    });
    const names = pictures.map(({name}) => name.replace(/[\r\n]/g, '_')).join('\n');
    const status = withString(names, (namesPointer) =>
      tsl5._tsl5_studio_disk(namesPointer, filesPointer, sizesPointer, files.length, seconds));
    tsl5._free(filesPointer);
    tsl5._free(sizesPointer);
    return converterReply(status, null);
  },

  // A picture file's ROM image; the image alone, as the server sends it.
  async rom({blob}) {
    const file = new Uint8Array(await blob.arrayBuffer());
    const pointer = tsl5._malloc(Math.max(file.length, 1));
    tsl5.HEAPU8.set(file, pointer);
    const status = tsl5._tsl5_studio_rom(pointer, file.length);
    tsl5._free(pointer);
    return converterReply(status, null);
  },

  // The figures of a conversion, from its file and source.
  async measure({sequence, settings, file, source, width, height}) {
    const filePointer = tsl5._malloc(Math.max(file.length, 1));
    const sourcePointer = tsl5._malloc(Math.max(source.length, 1));
    tsl5.HEAPU8.set(file, filePointer);
    tsl5.HEAPU8.set(source, sourcePointer);
    const status = withString(JSON.stringify(settings), (settingsPointer) =>
      tsl5._tsl5_studio_measure(settingsPointer, filePointer, file.length, sourcePointer, source.length));
    tsl5._free(filePointer);
    tsl5._free(sourcePointer);
    const measured = await converterReply(status, {width, height});
    measured.body.sequence = sequence;
    return measured;
  },
};

let ready = null;

onmessage = async ({data}) => {
  if (data.wasmModule) {
    // the page compiled the module once; each worker only instantiates it
    ready = createTsl5({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(data.wasmModule, imports).then((instance) => receive(instance));
        return {};
      },
      onProgress(fraction) {
        postMessage({progress: fraction, sequence: converting});
      },
    }).then((module) => {
      tsl5 = module;
    });
    return;
  }
  await ready;
  let answer;
  try {
    answer = await calls[data.call](data);
  } catch (error) {
    answer = reply(500, {error: `the converter failed: ${error.message || error}`});
  }
  const {status, body, parts, measured} = answer;
  postMessage({id: data.id, status, body, parts, measured});
};
