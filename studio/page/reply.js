// A reply of the studio's API, from either back end: JSON, or (with
// pictures) binary: the JSON's length in 4 bytes, the JSON listing its
// parts, then the parts, each made a Blob.

export async function readReply(response) {
  if (!(response.headers.get('Content-Type') || '').startsWith('application/octet-stream')) {
    return {...await response.json(), status: response.status, parts: {}};
  }
  const buffer = await response.arrayBuffer();
  const length = new DataView(buffer).getUint32(0);
  const reply = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 4, length)));
  const parts = {};
  let at = 4 + length;
  for (const part of reply.parts) {
    parts[part.name] = new Blob([new Uint8Array(buffer, at, part.bytes)], {type: part.type});
    at += part.bytes;
  }
  return {...reply, status: response.status, parts};
}

// The same binary reply made in the page: the JSON with its parts listed,
// then the parts (Blobs) in that order.
export async function binaryReply(status, body, parts) {
  const listed = [];
  for (const [name, blob] of parts) listed.push({name, type: blob.type, bytes: blob.size});
  const json = new TextEncoder().encode(JSON.stringify({...body, parts: listed}));
  const length = new Uint8Array(4);
  new DataView(length.buffer).setUint32(0, json.length);
  return new Response(new Blob([length, json, ...parts.map(([, blob]) => blob)]),
                      {status, headers: {'Content-Type': 'application/octet-stream'}});
}
