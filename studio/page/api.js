// The studio's API as the page calls it from the studio's server: every
// call carries the secret the server put in this page.

export {readReply} from './reply.js';

// The server converts: the page has nothing to add about where.
export const about = '';
export function decoderNote() {
  return '';
}

// The server's previews are compressed PNG files already.
export async function downloadablePng(preview) {
  return preview;
}

const studioSecret = document.querySelector('meta[name="studio-secret"]').content;
export function api(path, options = {}) {
  return fetch(path, {...options, headers: {...(options.headers || {}), 'X-Studio-Secret': studioSecret}});
}
