// The studio's API as the page calls it in a browser alone: the calls the
// studio's server answers are answered by a worker that holds the converter
// (WebAssembly). The replies are the server's, as Response objects.
//
// Progress and cancel are answered here: a cancelled conversion ends with
// its worker, and a new worker takes the next call (the page sends its
// picture again when the new worker does not know it).

import {binaryReply} from './reply.js';

export {readReply} from './reply.js';

// What the page says of where it converts.
export const about = 'converting in this browser: WebAssembly on one thread';

// The converter's decoder is the browser's; tsl5 on the command line uses its own.
export function decoderNote(name) {
  return /\.jpe?g$/i.test(name) ? 'the browser decoded this JPEG: tsl5\'s own decoder may give other pixels' : '';
}

const compiled = WebAssembly.compileStreaming(fetch(new URL('./tsl5.wasm', import.meta.url)));
let worker = null;
let running = null;  // the call the worker is answering: {id, reject}
const waiting = new Map();  // id -> {resolve, reject}
let nextCall = 1;
let progress = {sequence: 0, fraction: 0};

async function startWorker() {
  worker = new Worker(new URL('./worker.js', import.meta.url), {type: 'module'});
  worker.onmessage = ({data}) => {
    if (data.progress !== undefined) {
      progress = {sequence: data.sequence, fraction: data.progress};
      return;
    }
    const call = waiting.get(data.id);
    waiting.delete(data.id);
    if (running?.id === data.id) running = null;
    call?.resolve(data);
  };
  worker.postMessage({wasmModule: await compiled});
}
let started = startWorker();

function aborted() {
  return new DOMException('the call was cancelled', 'AbortError');
}

// Ends the worker and every call it holds; the next call starts a new one.
function restartWorker() {
  worker.terminate();
  for (const call of waiting.values()) call.reject(aborted());
  waiting.clear();
  running = null;
  started = startWorker();
}

async function call(message, signal) {
  if (signal?.aborted) throw aborted();
  await started;
  const id = nextCall++;
  return new Promise((resolve, reject) => {
    waiting.set(id, {resolve, reject});
    running = {id};
    signal?.addEventListener('abort', () => {
      if (waiting.has(id)) restartWorker();
    });
    worker.postMessage({...message, id});
  });
}

function json(status, body) {
  return new Response(JSON.stringify(body), {status, headers: {'Content-Type': 'application/json'}});
}

async function answer(message, signal) {
  const {status, body, parts} = await call(message, signal);
  return parts.length ? binaryReply(status, body, parts) : json(status, body);
}

function field(form, name) {
  return form instanceof FormData ? form.get(name) : null;
}

export async function api(path, options = {}) {
  const form = options.body;
  switch (path) {
    case '/api/options':
      return answer({call: 'options'});
    case '/api/picture': {
      const blob = field(form, 'picture');
      return answer({call: 'picture', blob, name: blob?.name || 'picture'});
    }
    case '/api/convert':
      return answer({call: 'convert', pictureId: field(form, 'picture_id'), card: field(form, 'card'),
        settings: JSON.parse(field(form, 'settings') || '{}'), sequence: Number(field(form, 'sequence'))},
      options.signal);
    case '/api/figures':
      return answer({call: 'figures', sequence: Number(field(form, 'sequence'))});
    case '/api/progress': {
      const sequence = Number(field(form, 'sequence'));
      return json(200, {sequence, progress: progress.sequence === sequence ? progress.fraction : 0});
    }
    case '/api/disk': {
      const seconds = field(form, 'seconds') ?? '0';
      if (!/^[0-9]{1,4}$/.test(seconds) || Number(seconds) > 3600) {
        return json(400, {error: 'the seconds are a number from 0 to 3600'});
      }
      return answer({call: 'disk', pictures: form.getAll('picture').map((blob) => ({blob, name: blob.name})),
        seconds: Number(seconds)});
    }
    case '/api/rom': {
      const {status, body, parts} = await call({call: 'rom', blob: options.body});
      if (status !== 200) return json(status, body);
      return new Response(parts[0][1], {status, headers: {'Content-Type': 'application/octet-stream'}});
    }
    case '/api/cancel':
      if (running) restartWorker();
      return json(200, {});
    default:
      return json(404, {error: `no call ${path}`});
  }
}
