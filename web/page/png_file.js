// PNG files of top-down RGB pixels, made quickly in the page: the rows are
// stored, not compressed, so that a preview's four pictures take a few
// milliseconds instead of tens (a 320 x 200 picture is a 193 kB file); the
// one downloaded is compressed then.

const signature = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let bit = 0; bit < 8; ++bit) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});

function chunk(type, body) {
  const bytes = new Uint8Array(12 + body.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, body.length);
  for (let i = 0; i < 4; ++i) bytes[4 + i] = type.charCodeAt(i);
  bytes.set(body, 8);
  let crc = ~0;
  for (let i = 4; i < 8 + body.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  view.setUint32(8 + body.length, ~crc >>> 0);
  return bytes;
}

// The bytes as a zlib stream of stored deflate blocks.
function stored(bytes) {
  const blocks = Math.max(1, Math.ceil(bytes.length / 65535));
  const stream = new Uint8Array(2 + blocks * 5 + bytes.length + 4);
  stream.set([0x78, 0x01]);
  let at = 2;
  for (let block = 0; block < blocks; ++block) {
    const piece = bytes.subarray(block * 65535, Math.min(bytes.length, (block + 1) * 65535));
    stream.set([block === blocks - 1 ? 1 : 0, piece.length & 0xff, piece.length >> 8, ~piece.length & 0xff,
                (~piece.length >> 8) & 0xff], at);
    stream.set(piece, at + 5);
    at += 5 + piece.length;
  }
  let a = 1, b = 0;
  for (let i = 0; i < bytes.length; ++i) {
    a = (a + bytes[i]) % 65521;
    b = (b + a) % 65521;
  }
  new DataView(stream.buffer).setUint32(at, ((b << 16) | a) >>> 0);
  return stream;
}

export function pngFile(rgb, width, height) {
  const stride = width * 3;
  const rows = new Uint8Array((stride + 1) * height);  // each row: filter 0 (none), then its pixels
  for (let y = 0; y < height; ++y) rows.set(rgb.subarray(y * stride, (y + 1) * stride), y * (stride + 1) + 1);
  const header = new Uint8Array(13);
  new DataView(header.buffer).setUint32(0, width);
  new DataView(header.buffer).setUint32(4, height);
  header.set([8, 2, 0, 0, 0], 8);  // 8 bits a sample, RGB, deflate, no filter choice, not interlaced
  return new Blob([signature, chunk('IHDR', header), chunk('IDAT', stored(rows)), chunk('IEND', new Uint8Array(0))],
                  {type: 'image/png'});
}

// The same picture as a compressed PNG file, by the browser's own zlib: the
// stored file's IDAT holds the filtered rows as they are.
export async function compressedPng(storedPng) {
  const bytes = new Uint8Array(await storedPng.arrayBuffer());
  const view = new DataView(bytes.buffer);
  const header = bytes.subarray(16, 29);
  const idatLength = view.getUint32(33);
  const zlib = bytes.subarray(41, 41 + idatLength);
  const rows = new Uint8Array(await new Response(new Blob([zlib]).stream().pipeThrough(
    new DecompressionStream('deflate'))).arrayBuffer());
  const compressed = new Uint8Array(await new Response(new Blob([rows]).stream().pipeThrough(
    new CompressionStream('deflate'))).arrayBuffer());
  return new Blob([signature, chunk('IHDR', header), chunk('IDAT', compressed), chunk('IEND', new Uint8Array(0))],
                  {type: 'image/png'});
}
