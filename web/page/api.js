// The studio's API as the page calls it in a browser alone: the calls the
// studio's server answers are answered by two workers that hold the
// converter (WebAssembly), one converting and one measuring the figures of
// what it converted, side by side as the server does. The replies are the
// server's, as Response objects.
//
// Progress and cancel are answered here: a cancelled conversion ends with
// its worker, and a new worker takes the next call (the page sends its
// picture again when the new worker does not know it).

import {compressedPng} from './png_file.js';
import {binaryReply} from './reply.js';

export {readReply} from './reply.js';

// What the page says of where it converts.
export const about = 'converting in this browser: WebAssembly on one thread';

// The converter's decoder is the browser's; tsl5 on the command line uses its own.
export function decoderNote(name) {
  return /\.jpe?g$/i.test(name) ? 'the browser decoded this JPEG: tsl5\'s own decoder may give other pixels' : '';
}

// The previews are stored PNG files, made quickly for showing: the one
// downloaded is compressed.
export function downloadablePng(preview) {
  return compressedPng(preview);
}

const compiled = WebAssembly.compileStreaming(fetch(new URL('./tsl5.wasm', import.meta.url)));

function aborted() {
  return new DOMException('the call was cancelled', 'AbortError');
}

// A worker with the converter, and the calls it is answering, in order.
class ConverterWorker {
  constructor(onProgress) {
    this.onProgress = onProgress;
    this.waiting = new Map();  // id -> {resolve, reject}
    this.nextCall = 1;
    this.started = this.start();
  }

  async start() {
    this.worker = new Worker(new URL('./worker.js', import.meta.url), {type: 'module'});
    this.worker.onmessage = ({data}) => {
      if (data.progress !== undefined) {
        this.onProgress?.(data);
        return;
      }
      const call = this.waiting.get(data.id);
      this.waiting.delete(data.id);
      call?.resolve(data);
    };
    this.worker.postMessage({wasmModule: await compiled});
  }

  // Ends the worker and every call it holds; a new one takes the next call.
  restart() {
    this.worker.terminate();
    for (const call of this.waiting.values()) call.reject(aborted());
    this.waiting.clear();
    this.started = this.start();
  }

  busy() {
    return this.waiting.size > 0;
  }

  async call(message, signal) {
    if (signal?.aborted) throw aborted();
    await this.started;
    const id = this.nextCall++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, {resolve, reject});
      signal?.addEventListener('abort', () => {
        if (this.waiting.has(id)) this.restart();
      });
      this.worker.postMessage({...message, id});
    });
  }
}

let progress = {sequence: 0, fraction: 0};
const converter = new ConverterWorker((data) => {
  progress = {sequence: data.sequence, fraction: data.progress};
});
const measurer = new ConverterWorker();
let newest = null;  // the newest conversion: what its figures are measured from

function json(status, body) {
  return new Response(JSON.stringify(body), {status, headers: {'Content-Type': 'application/json'}});
}

function response({status, body, parts}) {
  return parts.length ? binaryReply(status, body, parts) : json(status, body);
}

function field(form, name) {
  return form instanceof FormData ? form.get(name) : null;
}

async function convert(form, signal) {
  const sequence = Number(field(form, 'sequence'));
  // the figures of an older conversion are of no more use: the core is the new one's
  if (measurer.busy()) measurer.restart();
  const answer = await converter.call({call: 'convert', pictureId: field(form, 'picture_id'), card: field(form, 'card'),
    settings: JSON.parse(field(form, 'settings') || '{}'), sequence}, signal);
  if (answer.measured) newest = {...answer.measured, sequence, width: answer.body.width, height: answer.body.height};
  return response(answer);
}

async function figures(form) {
  const sequence = Number(field(form, 'sequence'));
  if (newest?.sequence !== sequence) return json(404, {error: 'no such conversion of this page (a newer one?)'});
  // a measure of an older conversion is of no more use
  if (measurer.busy()) measurer.restart();
  return response(await measurer.call({call: 'measure', ...newest}));
}

async function disk(form) {
  const seconds = field(form, 'seconds') ?? '0';
  if (!/^[0-9]{1,4}$/.test(seconds) || Number(seconds) > 3600) {
    return json(400, {error: 'the seconds are a number from 0 to 3600'});
  }
  return response(await converter.call({call: 'disk', seconds: Number(seconds),
    pictures: form.getAll('picture').map((blob) => ({blob, name: blob.name}))}));
}

// The ROM image alone, as the server sends it.
async function rom(file) {
  const {status, body, parts} = await converter.call({call: 'rom', blob: file});
  if (status !== 200) return json(status, body);
  return new Response(parts[0][1], {status, headers: {'Content-Type': 'application/octet-stream'}});
}

export async function api(path, options = {}) {
  const form = options.body;
  switch (path) {
    case '/api/options':
      return response(await converter.call({call: 'options'}));
    case '/api/picture': {
      const blob = field(form, 'picture');
      return response(await converter.call({call: 'picture', blob, name: blob?.name || 'picture'}));
    }
    case '/api/convert':
      return convert(form, options.signal);
    case '/api/figures':
      return figures(form);
    case '/api/progress': {
      const sequence = Number(field(form, 'sequence'));
      return json(200, {sequence, progress: progress.sequence === sequence ? progress.fraction : 0});
    }
    case '/api/cancel':
      if (converter.busy()) converter.restart();
      return json(200, {});
    case '/api/disk':
      return disk(form);
    case '/api/rom':
      return rom(options.body);
    default:
      return json(404, {error: `no call ${path}`});
  }
}
