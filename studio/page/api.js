// The studio's API as the page calls it: every call carries the secret the
// server put in this page, and a reply is JSON or, when it carries
// pictures, binary.

const studioSecret = document.querySelector('meta[name="studio-secret"]').content;
export function api(path, options = {}) {
  return fetch(path, {...options, headers: {...(options.headers || {}), 'X-Studio-Secret': studioSecret}});
}

// A reply is JSON, or (with pictures) binary: the JSON's length in 4 bytes,
// the JSON listing its parts, then the parts, each made a Blob.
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
