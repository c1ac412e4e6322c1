// A picture's width and height from the first bytes of its file, for the
// formats a browser decodes (PNG, JPEG, GIF, WebP, BMP): a picture too large
// to take is refused before the browser spends its memory decoding it.

const big16 = (b, at) => (b[at] << 8) | b[at + 1];
const big32 = (b, at) => ((b[at] << 24) >>> 0) + (b[at + 1] << 16) + (b[at + 2] << 8) + b[at + 3];
const little16 = (b, at) => b[at] | (b[at + 1] << 8);
const little24 = (b, at) => b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
const little32 = (b, at) => (little16(b, at) + little16(b, at + 2) * 65536);
const starts = (b, text, at = 0) => [...text].every((c, i) => b[at + i] === c.charCodeAt(0));

function pngSize(b) {
  if (b.length < 24 || !starts(b, 'IHDR', 12)) return null;
  return {width: big32(b, 16), height: big32(b, 20)};
}

// The first frame header (SOF0 to SOF15 but the DHT, JPG and DAC markers).
function jpegSize(b) {
  let at = 2;
  while (at + 9 < b.length) {
    if (b[at] !== 0xff) return null;
    const marker = b[at + 1];
    if (marker === 0xff) { ++at; continue; }
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return {width: big16(b, at + 7), height: big16(b, at + 5)};
    }
    at += 2 + big16(b, at + 2);
  }
  return null;
}

// The logical screen and the first image, whichever is larger each way.
function gifSize(b) {
  if (b.length < 13) return null;
  const size = {width: little16(b, 6), height: little16(b, 8)};
  let at = 13;
  if (b[10] & 0x80) at += 3 << ((b[10] & 7) + 1);
  while (at < b.length && b[at] === 0x21) {
    at += 2;
    while (at < b.length && b[at] !== 0) at += 1 + b[at];
    ++at;
  }
  if (at + 9 <= b.length && b[at] === 0x2c) {
    size.width = Math.max(size.width, little16(b, at + 5));
    size.height = Math.max(size.height, little16(b, at + 7));
  }
  return size;
}

function webpSize(b) {
  if (b.length < 30 || !starts(b, 'RIFF') || !starts(b, 'WEBP', 8)) return null;
  if (starts(b, 'VP8X', 12)) return {width: little24(b, 24) + 1, height: little24(b, 27) + 1};
  if (starts(b, 'VP8L', 12)) {
    const bits = little32(b, 21);
    return {width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1};
  }
  if (starts(b, 'VP8 ', 12)) return {width: little16(b, 26) & 0x3fff, height: little16(b, 28) & 0x3fff};
  return null;
}

function bmpSize(b) {
  if (b.length < 26) return null;
  const height = little32(b, 22);
  return {width: little32(b, 18), height: height > 0x7fffffff ? 0x100000000 - height : height};
}

// {width, height} from a file's first bytes, or null when its format is
// none of these or its header does not say.
export function pictureSize(bytes) {
  const b = bytes;
  if (starts(b, '\x89PNG')) return pngSize(b);
  if (b[0] === 0xff && b[1] === 0xd8) return jpegSize(b);
  if (starts(b, 'GIF8')) return gifSize(b);
  if (starts(b, 'RIFF')) return webpSize(b);
  if (starts(b, 'BM')) return bmpSize(b);
  return null;
}

// How many of a file's first bytes pictureSize needs at most (a JPEG's
// frame header may come after its thumbnails and tables).
export const headerBytes = 256 * 1024;
