// Decodes a PNG file into top-down RGB bytes, as a browser hands the page
// its pixels: 8-bit grey, grey with alpha, RGB, RGBA and palette pictures,
// not interlaced (alpha is dropped). Enough for the test pictures.
import {inflateSync} from 'node:zlib';

const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const samplesPerPixel = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4};

function paeth(left, up, upLeft) {
  const estimate = left + up - upLeft;
  const toLeft = Math.abs(estimate - left), toUp = Math.abs(estimate - up), toUpLeft = Math.abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// The rows of samples, each filter undone.
function unfiltered(data, width, height, bytesPerPixel) {
  const stride = width * bytesPerPixel;
  const rows = new Uint8Array(stride * height);
  let at = 0;
  for (let y = 0; y < height; ++y) {
    const filter = data[at++];
    const row = y * stride;
    for (let x = 0; x < stride; ++x) {
      const left = x >= bytesPerPixel ? rows[row + x - bytesPerPixel] : 0;
      const up = y > 0 ? rows[row - stride + x] : 0;
      const upLeft = y > 0 && x >= bytesPerPixel ? rows[row - stride + x - bytesPerPixel] : 0;
      const predictor = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      if (predictor === undefined) throw new Error(`unknown PNG filter ${filter}`);
      rows[row + x] = (data[at++] + predictor) & 0xff;
    }
  }
  return rows;
}

export function decodePng(bytes) {
  if (!signature.every((value, i) => bytes[i] === value)) throw new Error('not a PNG file');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let width = 0, height = 0, colourType = 0, palette = null;
  const compressed = [];
  for (let at = 8; at < bytes.length;) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = view.getUint32(at + 8);
      height = view.getUint32(at + 12);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit PNGs without interlacing');
      colourType = body[9];
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      compressed.push(body);
    }
    at += 12 + length;
  }
  const samples = samplesPerPixel[colourType];
  const rows = unfiltered(inflateSync(Buffer.concat(compressed)), width, height, samples);
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    const s = rows.subarray(i * samples, i * samples + samples);
    const colour = colourType === 3 ? palette.subarray(s[0] * 3, s[0] * 3 + 3) : samples >= 3 ? s : [s[0], s[0], s[0]];
    rgb.set([colour[0], colour[1], colour[2]], i * 3);
  }
  return {width, height, rgb};
}
