// The studio's page: a picture and tsl5's settings in, the server's
// conversion out, shown as the machine shows it. The settings live in the
// page's address, so that a reload or a shared link restores them.

import {about, api, decoderNote, downloadablePng, readReply} from './api.js';
import {keepPicture, keptPicture} from './picture_store.js';

// The settings' groups, controls, defaults and ranges come from tsl5's own
// option table (/api/options): the page holds none of its own.
let settingGroups = [];
let allSettings = [];

// A control's description from an option of the table.
function settingOf(option) {
  const setting = {option: option.name, label: option.label, help: option.help, value: option.default};
  if (option.choices) {
    setting.choices = option.choices.filter((choice) => choice.studio).map((choice) => [choice.value, choice.label]);
    for (const choice of option.choices.filter((each) => each.implies)) {
      setting.implies = {...setting.implies, [choice.value]: choice.implies};
    }
  } else if (option.kind === 'geometry' || option.kind === 'text') {
    setting.kind = 'text';
  } else {
    Object.assign(setting, {kind: option.slider ? 'range' : 'number', min: option.min, max: option.max,
      step: option.step});
  }
  return setting;
}

async function loadOptions() {
  const schema = await (await api('/api/options')).json();
  settingGroups = schema.groups.map((title) => ({title, settings: []}));
  for (const option of schema.options.filter((each) => each.studio)) {
    settingGroups.find((group) => group.title === option.group)?.settings.push(settingOf(option));
  }
  allSettings = settingGroups.flatMap((group) => group.settings);
}

// A preset sets the quality alone (the method) and leaves every other setting as it is.
const presets = {
  best: {values: {'-m': '7'}, says: 'best: method 7, which searches pixels and palettes for the eye (slowest)'},
  specified: {values: {'-m': null}, says: 'as specified: tsl5\'s own method'},
  fast: {values: {'-m': '0'}, says: 'fast: method 0, the quickest'},
};

function applyPreset(preset) {
  for (const [option, value] of Object.entries(preset.values)) {
    const setting = allSettings.find((each) => each.option === option);
    document.querySelector(`[data-option="${option}"]`).value = value ?? setting.value;
  }
  page.notice = `preset ${preset.says}; the other settings are kept`;  // shown with the preset's result
}

const page = {
  token: Math.random().toString(36).slice(2) + Date.now().toString(36),
  sequence: 0,
  picture: null,        // {blob, name}
  card: '',
  result: null,         // the newest conversion
  pinned: null,         // the result kept for A/B
  view: 'eye',
  zoom: 2,
  fitting: true,        // the zoom follows the room the picture has
  controller: null,
  timer: null,
  alternate: null,
  notice: '',           // a word to show with the next result
  tray: [],             // picture files kept for a disk: {name, blob}
};

const $ = (id) => document.getElementById(id);

// ---- settings and the page address ----

// The groups a hobbyist needs are open; the others are folded away.
const expertGroups = ['Dither and error feedback', 'Advanced'];

function buildSettings() {
  const groups = $('groups');
  for (const group of settingGroups) {
    const fieldset = document.createElement('fieldset');
    fieldset.innerHTML = `<legend>${group.title}</legend>`;
    let holder = groups;
    if (expertGroups.includes(group.title)) {
      holder = $('expert-groups');
      fieldset.classList.add('expert');
    }
    for (const setting of group.settings) {
      const row = document.createElement('div');
      row.className = 'setting';
      const id = 'setting' + setting.option.replace(/-/g, '_');
      let control;
      if (setting.choices) {
        control = document.createElement('select');
        for (const [value, text] of setting.choices) control.add(new Option(text, value));
      } else {
        control = document.createElement('input');
        control.type = setting.kind;
        if (setting.kind !== 'text') Object.assign(control, {min: setting.min, max: setting.max, step: setting.step});
      }
      control.id = id;
      control.dataset.option = setting.option;
      control.value = setting.value;
      const label = document.createElement('label');
      label.htmlFor = id;
      label.textContent = setting.label;
      label.title = setting.help;
      control.title = setting.help;
      const reset = document.createElement('button');
      reset.className = 'reset';
      reset.title = 'back to ' + (setting.value || 'none');
      reset.textContent = '↺';
      reset.addEventListener('click', () => {
        control.value = setting.value;
        showSliderValues();
        settingsChanged();
      });
      control.addEventListener(setting.kind === 'range' || setting.kind === 'text' ? 'change' : 'input', settingsChanged);
      row.append(label, control, reset);
      if (setting.kind === 'range') {
        // a slider says its value
        const shown = document.createElement('output');
        shown.className = 'value';
        shown.htmlFor = id;
        shown.textContent = control.value;
        control.addEventListener('input', () => { shown.textContent = control.value; });
        label.append(' ', shown);
      }
      const help = document.createElement('div');
      help.className = 'help';
      help.textContent = setting.help;
      row.append(help);
      fieldset.append(row);
    }
    holder.append(fieldset);
  }
}

// Settings that a chosen value sets itself (a Spectrum 512 file: its timing,
// one field, ST colours) show that value, locked, and are not sent: tsl5
// sets them. Released, they show what they showed before.
function applyImplications() {
  const implied = {};
  for (const setting of allSettings.filter((each) => each.implies)) {
    const chosen = document.querySelector(`[data-option="${setting.option}"]`).value;
    Object.assign(implied, setting.implies[chosen] ?? {});
  }
  for (const setting of allSettings) {
    const control = document.querySelector(`[data-option="${setting.option}"]`);
    const value = implied[setting.option];
    if (value !== undefined) {
      if (!control.disabled) control.dataset.ownValue = control.value;
      control.value = value;
      control.disabled = true;
    } else if (control.disabled) {
      control.value = control.dataset.ownValue ?? setting.value;
      control.disabled = false;
    }
  }
  showSliderValues();
}

// The settings that differ from tsl5's defaults, as the server takes them
// (those another setting implies are tsl5's to set).
function chosenSettings() {
  const chosen = {};
  for (const setting of allSettings) {
    const control = document.querySelector(`[data-option="${setting.option}"]`);
    if (control.disabled) continue;
    const value = control.value.trim();
    if (value !== setting.value && value !== '') chosen[setting.option] = value;
  }
  return chosen;
}

function applySettings(values) {
  for (const setting of allSettings) {
    const control = document.querySelector(`[data-option="${setting.option}"]`);
    control.disabled = false;
    control.value = values[setting.option] ?? setting.value;
  }
  applyImplications();
}

function showSliderValues() {
  for (const shown of document.querySelectorAll('output.value')) shown.textContent = $(shown.htmlFor.value).value;
}

function saveAddress() {
  const query = new URLSearchParams(chosenSettings());
  if (page.card) query.set('card', page.card);
  history.replaceState(null, '', '#' + query.toString());
}

// Why the option table does not allow `value` for `setting`, or null when it does.
function refusalOf(setting, value) {
  if (setting.choices) return setting.choices.some(([choice]) => choice === value) ? null : 'not one of its choices';
  if (setting.kind === 'text') return null;
  const number = Number(value);
  if (value.trim() === '' || !Number.isFinite(number)) return 'not a number';
  if (number < setting.min || number > setting.max) return `not from ${setting.min} to ${setting.max}`;
  return null;
}

// The address's settings, each checked by the option table: a wrong one is
// named, replaced by its default, and taken out of the address.
function restoreAddress() {
  const query = new URLSearchParams(location.hash.slice(1));
  const values = {};
  const refused = [];
  for (const [key, value] of query) {
    const setting = allSettings.find((each) => each.option === key);
    const reason = key === 'card' ? null : setting ? refusalOf(setting, value) : 'not a setting of the page';
    if (reason) refused.push(`${key}=${value} (${reason})`);
    else values[key] = value;
  }
  applySettings(values);
  if (values.card) {
    page.card = values.card;
    $('card').value = values.card;
    $('picture-name').textContent = values.card;
  }
  if (refused.length) {
    page.notice = `the address's ${refused.join(', ')}: the default is used instead`;
    showMessage(page.notice);
    saveAddress();
  }
}

function settingsChanged() {
  applyImplications();
  saveAddress();
  if ($('auto').checked) convert();
}

// ---- pictures in ----

// `restored`: the picture kept from before a reload, with its settings (its crop too).
function openPicture(blob, name, restored = false) {
  page.picture = {blob, name: name || 'picture.png', id: null};
  // a crop belongs to the picture it was drawn on
  const crop = document.querySelector('[data-option="--crop"]');
  if (crop && !restored) crop.value = '';
  page.card = '';
  $('card').value = '';
  $('picture-name').textContent = page.picture.name;
  if (!restored) keepPicture(page.picture);
  saveAddress();
  convert();
}

function takePictureEvents() {
  $('open').addEventListener('click', () => $('file').click());
  $('file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';  // so that choosing the same file again opens it again
    if (file) openPicture(file, file.name);
  });
  $('card').addEventListener('change', () => {
    if (!$('card').value) return;
    page.card = $('card').value;
    page.picture = null;
    $('picture-name').textContent = page.card;
    saveAddress();
    convert();
  });
  document.addEventListener('dragover', (event) => { event.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = event.dataTransfer.files[0];
    if (file) openPicture(file, file.name);
  });
  document.addEventListener('paste', (event) => {
    const item = [...event.clipboardData.items].find((entry) => entry.kind === 'file');
    if (item) openPicture(item.getAsFile(), 'pasted.png');
  });
}

// ---- conversion ----

function showMessage(text) {
  $('message').textContent = text;
  $('message').hidden = !text;
}

// The picture goes to the server once; conversions name it by the id the
// server gives (sent again should the server have dropped it).
async function sendPicture(picture) {
  const form = new FormData();
  form.append('picture', picture.blob, picture.name);
  const reply = await (await api('/api/picture', {method: 'POST', body: form})).json();
  if (reply.error) throw Object.assign(new Error(reply.error), {refused: true});
  picture.id = reply.picture;
}

async function requestConversion(sequence, signal) {
  const form = new FormData();
  if (page.picture) {
    if (!page.picture.id) await sendPicture(page.picture);
    form.append('picture_id', page.picture.id);
  } else {
    form.append('card', page.card);
  }
  form.append('settings', JSON.stringify(chosenSettings()));
  form.append('page', page.token);
  form.append('sequence', String(sequence));
  return readReply(await api('/api/convert', {method: 'POST', body: form, signal}));
}

async function convert() {
  if (!page.picture && !page.card) return;
  if (page.controller) page.controller.abort();
  const sequence = ++page.sequence;
  await settingsBuilt;  // a picture may come before the option table
  const controller = new AbortController();
  page.controller = controller;
  performance.mark(`asked ${sequence}`);  // how long a change takes to show, for whoever measures
  clearTimeout(page.timer);
  page.timer = setTimeout(() => watchProgress(sequence), 300);
  const settings = chosenSettings();  // what Cancel puts back once this result shows
  let reply;
  try {
    reply = await requestConversion(sequence, controller.signal);
    if (reply.status === 410 && page.picture) {  // dropped by the server: send it again
      page.picture.id = null;
      reply = await requestConversion(sequence, controller.signal);
    }
  } catch (error) {
    if (error.name === 'AbortError') return;
    reply = {error: error.refused ? error.message : 'the studio does not answer: ' + error.message};
  }
  if (sequence !== page.sequence) return;  // a newer request has been sent: this one is stale
  $('progress').hidden = true;
  page.controller = null;
  if (reply.error) {
    if (reply.error.startsWith('superseded')) return;
    showFailure(reply.error);
    return;
  }
  // a picture the image library read only in part converts, with its word on it
  showMessage(reply.warning ? 'the picture may be damaged: ' + reply.warning : page.notice);
  page.notice = '';
  page.result = await loadResult(reply);
  if (sequence !== page.sequence) return;
  page.result.settings = settings;
  showResult();
  performance.measure(`preview ${sequence}`, `asked ${sequence}`);
  measure(sequence);
}

// A failed conversion says why, and takes away what belonged to the last
// good settings: a download must match the settings shown.
function showFailure(text) {
  showMessage(text);
  page.result = null;
  $('command').textContent = '';
  for (const id of ['download-tsl', 'download-png', 'download-rom', 'add-to-tray']) $(id).disabled = true;
  const canvas = $('canvas');
  canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
  showFigures();
}

// The figures take longer than the preview: they follow it.
async function measure(sequence) {
  const form = new FormData();
  form.append('page', page.token);
  form.append('sequence', String(sequence));
  try {
    const reply = await readReply(await api('/api/figures', {method: 'POST', body: form}));
    if (sequence !== page.sequence || reply.error || !page.result) return;
    Object.assign(page.result.figures, reply.figures);
    if (reply.parts.scielab_map) page.result.images.scielab_map = await imageFrom(reply.parts.scielab_map);
    showFigures();
    if (page.view === 'error') drawViews();
  } catch (error) {
    // the figures stay as they are; the preview is what matters
  }
}

// A conversion that takes more than a moment shows how far it is.
async function watchProgress(sequence) {
  const bar = $('progress').querySelector('progress');
  bar.removeAttribute('value');
  while (sequence === page.sequence && page.controller) {
    $('progress').hidden = false;
    const form = new FormData();
    form.append('page', page.token);
    form.append('sequence', String(sequence));
    try {
      const reply = await (await api('/api/progress', {method: 'POST', body: form})).json();
      if (reply.progress > 0) bar.value = reply.progress;
    } catch (error) {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

function cancelConversion() {
  if (!page.controller) return;
  page.controller.abort();
  page.controller = null;
  const form = new FormData();
  form.append('page', page.token);
  form.append('sequence', String(page.sequence));
  ++page.sequence;
  api('/api/cancel', {method: 'POST', body: form});
  $('progress').hidden = true;
  if (!page.result?.settings) {
    showMessage('conversion cancelled');
    return;
  }
  // The controls describe the conversion shown, as its figures, command line and downloads do.
  applySettings(page.result.settings);
  saveAddress();
  showMessage('conversion cancelled: the settings are back to those of the picture shown');
}

function imageFrom(blob) {
  return createImageBitmap(blob).catch(() => null);
}

async function loadResult(reply) {
  const images = {};
  for (const [name, blob] of Object.entries(reply.parts)) {
    if (blob.type === 'image/png') images[name] = await imageFrom(blob);
  }
  return {...reply, images};
}

// ---- showing ----

function pixelsOf(image, width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  return context.getImageData(0, 0, width, height);
}

// The difference from the source as heat: black where equal, through red
// to yellow and white where it is largest.
function errorPicture(result) {
  const {width, height} = result;
  const shown = pixelsOf(result.images.eye, width, height).data;
  const source = pixelsOf(result.images.source, width, height).data;
  const heat = new ImageData(width, height);
  for (let i = 0; i < shown.length; i += 4) {
    const difference = (Math.abs(shown[i] - source[i]) + Math.abs(shown[i + 1] - source[i + 1]) +
      Math.abs(shown[i + 2] - source[i + 2])) / 3;
    const level = Math.min(1, difference / 64);
    heat.data[i] = Math.min(255, level * 3 * 255);
    heat.data[i + 1] = Math.min(255, Math.max(0, level * 3 - 1) * 255);
    heat.data[i + 2] = Math.min(255, Math.max(0, level * 3 - 2) * 255);
    heat.data[i + 3] = 255;
  }
  return heat;
}

function draw(canvas, result, view) {
  const {width, height} = result;
  canvas.width = width;
  canvas.height = height;
  canvas.style.width = width * page.zoom + 'px';
  canvas.style.height = height * page.zoom + 'px';
  const context = canvas.getContext('2d');
  if (view === 'error') {
    // the eye's error once the figures are in; the plain difference until then
    if (result.images.scielab_map) context.drawImage(result.images.scielab_map, 0, 0);
    else context.putImageData(errorPicture(result), 0, 0);
    return;
  }
  const image = result.images[view] || result.images.field0 || result.images.eye;
  context.drawImage(image, 0, 0);
}

// With "split", one picture: A (pinned) left of the slider, B (current) right of it.
function drawSplit(view) {
  const canvas = $('canvas');
  draw(canvas, page.result, view);
  const a = document.createElement('canvas');
  draw(a, page.pinned, view);
  const at = Math.min(Number($('split-at').value), canvas.width);
  const context = canvas.getContext('2d');
  context.drawImage(a, 0, 0, at, canvas.height, 0, 0, at, canvas.height);
  context.fillStyle = '#fff';
  context.fillRect(at, 0, 1, canvas.height);
}

function drawViews() {
  page.alternate = null;  // the alternating view, if on, stops at its next frame
  const split = page.pinned && $('split').checked;
  $('pinned-scroller').hidden = !page.pinned || split;
  $('pinned-caption').hidden = !page.pinned || split;
  $('current-caption').textContent = split ? 'A (pinned) left of the line, B (current) right of it: drag the line' :
    'B (current)';
  const drawBoth = (view) => {
    if (page.result && split) drawSplit(view);
    else if (page.result) draw($('canvas'), page.result, view);
    if (page.pinned && !split) draw($('pinned-canvas'), page.pinned, view);
  };
  if (page.view !== 'alternate') {
    drawBoth(page.view);
    return;
  }
  // The machine shows field 0 and field 1 on alternate frames, 50 a second:
  // here each field is drawn for the display's frames that fall in its 20 ms,
  // even only on a display whose rate is a multiple of 50.
  let shown = -1;
  const started = performance.now();
  const intervals = [];
  let last = null;
  const frame = (now) => {
    if (page.alternate !== frame) return;
    const field = Math.floor((now - started) / 20) % 2;
    if (field !== shown) drawBoth('field' + field);
    shown = field;
    if (last !== null && intervals.length < 60) {
      intervals.push(now - last);
      if (intervals.length === 60) tellDisplayRate(intervals);
    }
    last = now;
    requestAnimationFrame(frame);
  };
  page.alternate = frame;
  requestAnimationFrame(frame);
}

// The display's rate from its frame intervals: a rate that is not a multiple
// of 50 shows the two fields for unequal times.
function tellDisplayRate(intervals) {
  const sorted = [...intervals].sort((a, b) => a - b);
  const rate = 1000 / sorted[Math.floor(sorted.length / 2)];
  const multiple = Math.round(rate / 50) * 50;
  $('rate-note').textContent = multiple > 0 && Math.abs(rate - multiple) < 2 ? '' :
    `this display runs at ${Math.round(rate)} Hz, not a multiple of 50: the fields alternate unevenly here`;
}

const figureNames = [
  ['scielab', 'S-CIELAB (lower is better)', 3], ['speckle', 'specks in flat parts %', 2], ['flicker', 'flicker', 3],
  ['psnr', 'PSNR dB', 2],
  ['blurred_psnr', 'blurred PSNR dB', 2], ['ssim', 'SSIM', 4], ['file_bytes', 'file bytes', 0],
  ['milliseconds', 'conversion ms', 0],
];

function showFigures() {
  const body = $('figures').tBodies[0];
  body.innerHTML = '';
  $('figures-a').hidden = !page.pinned;
  for (const [key, name, digits] of figureNames) {
    const row = body.insertRow();
    row.dataset.figure = key;
    row.insertCell().textContent = name;
    if (page.pinned) row.insertCell().textContent = formatFigure(page.pinned.figures[key], digits);
    row.insertCell().textContent = formatFigure(page.result?.figures[key], digits);
  }
}

function formatFigure(value, digits) {
  if (value === undefined) return '–';
  if (value === null) return '∞';  // identical pictures: no error to measure
  return Number(value).toFixed(digits);
}

// A picture file's name with another extension.
function renamed(name, extension) {
  return name.replace(/\.(TSL|SPU|SPC)$/, extension);
}

function showResult() {
  const result = page.result;
  $('split-at').max = String(result.width);
  $('command').textContent = result.command;
  $('command-note').textContent = page.picture ? decoderNote(page.picture.name) : '';
  for (const id of ['download-tsl', 'download-png', 'download-rom', 'add-to-tray']) $(id).disabled = false;
  $('download-tsl').textContent = result.file_name.slice(result.file_name.lastIndexOf('.')) + ' file';
  if (page.fitting) fitZoom();
  else drawViews();
  showFigures();
}

// The palettes of the line pointed at, field by field, with the column
// where each register takes each palette.
function showTimeline(event) {
  const result = page.result;
  if (!result?.timeline) return;
  const y = Math.min(result.height - 1, Math.max(0, Math.floor(event.offsetY / page.zoom)));
  const x = Math.min(result.width - 1, Math.max(0, Math.floor(event.offsetX / page.zoom)));
  const panel = $('timeline');
  panel.className = '';
  panel.innerHTML = '';
  const heading = document.createElement('div');
  heading.textContent = `line ${y}, column ${x}`;
  panel.append(heading);
  const {palettes, changes} = result.timeline;
  palettes.forEach((lines, field) => {
    const colours = lines[y];
    for (let palette = 0; palette * 16 < colours.length; ++palette) {
      const row = document.createElement('div');
      row.className = 'palette';
      const name = document.createElement('span');
      name.className = 'name';
      name.textContent = `field ${field}, palette ${palette}`;
      row.append(name);
      for (let register = 0; register < 16; ++register) {
        const swatch = document.createElement('span');
        swatch.className = 'swatch';
        swatch.style.background = colours[palette * 16 + register];
        const from = changes[register][palette];
        swatch.title = `register ${register}: ${colours[palette * 16 + register]}` +
          (from === null ? ', not on this line' : `, from column ${from}`);
        const next = changes[register][palette + 1];
        const inEffect = from !== null && from <= x && (next === undefined || next === null || next > x);
        swatch.textContent = inEffect ? '•' : '';  // what the register shows at the column pointed at
        row.append(swatch);
      }
      panel.append(row);
    }
  });
}

// ---- the crop, dragged over the picture as it was opened ----

async function startCrop() {
  if (!page.picture) {
    showMessage('open a picture to crop it');
    return;
  }
  const image = new Image();
  image.src = URL.createObjectURL(page.picture.blob);
  try {
    await image.decode();
  } catch (error) {
    showMessage('the browser cannot show this picture to crop it; type the crop instead');
    return;
  }
  const canvas = $('crop-canvas');
  const scale = Math.min(1, 900 / image.naturalWidth);
  canvas.width = Math.round(image.naturalWidth * scale);
  canvas.height = Math.round(image.naturalHeight * scale);
  const context = canvas.getContext('2d');
  const paint = (rectangle) => {
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    if (!rectangle) return;
    context.strokeStyle = '#ff0';
    context.lineWidth = 2;
    context.strokeRect(rectangle.x, rectangle.y, rectangle.width, rectangle.height);
  };
  paint(null);
  $('cropper').hidden = false;
  let from = null;
  const point = (event) => ({x: Math.max(0, Math.min(canvas.width, event.offsetX * canvas.width / canvas.clientWidth)),
    y: Math.max(0, Math.min(canvas.height, event.offsetY * canvas.height / canvas.clientHeight))});
  const rectangleTo = (to) => ({x: Math.min(from.x, to.x), y: Math.min(from.y, to.y),
    width: Math.abs(to.x - from.x), height: Math.abs(to.y - from.y)});
  canvas.onmousedown = (event) => { from = point(event); };
  canvas.onmousemove = (event) => { if (from) paint(rectangleTo(point(event))); };
  canvas.onmouseup = (event) => {
    const rectangle = rectangleTo(point(event));
    from = null;
    // in the picture's own pixels, inside it
    const x = Math.round(rectangle.x / scale), y = Math.round(rectangle.y / scale);
    const width = Math.min(Math.round(rectangle.width / scale), image.naturalWidth - x);
    const height = Math.min(Math.round(rectangle.height / scale), image.naturalHeight - y);
    if (width < 2 || height < 2) return;
    document.querySelector('[data-option="--crop"]').value = `${width}x${height}+${x}+${y}`;
    $('cropper').hidden = true;
    URL.revokeObjectURL(image.src);
    settingsChanged();
  };
  document.onkeydown = (event) => { if (event.key === 'Escape') $('cropper').hidden = true; };
}

// ---- the disk tray ----

function showTray() {
  const list = $('tray-list');
  list.innerHTML = '';
  if (!page.tray.length) list.textContent = 'the tray is empty';
  page.tray.forEach((picture, index) => {
    const item = document.createElement('span');
    item.className = 'tray-item';
    item.textContent = picture.name;
    const remove = document.createElement('button');
    remove.textContent = '×';
    remove.title = 'take ' + picture.name + ' out of the tray';
    remove.addEventListener('click', () => {
      page.tray.splice(index, 1);
      showTray();
    });
    item.append(remove);
    list.append(item);
  });
  $('download-disk').disabled = !page.tray.length;
}

function addToTray() {
  if (!page.result) return;
  page.tray.push({name: page.result.file_name, blob: page.result.parts.file});
  showTray();
}

async function downloadDisk() {
  const form = new FormData();
  for (const picture of page.tray) form.append('picture', picture.blob, picture.name);
  form.append('seconds', String(Number($('tray-seconds').value) || 0));
  const reply = await readReply(await api('/api/disk', {method: 'POST', body: form}));
  if (reply.error) {
    showMessage(reply.error);
    return;
  }
  download(reply.parts.disk, 'slides.st');
}

// ---- A/B, downloads, the rest ----

function pin() {
  if (!page.result) return;
  page.pinned = page.result;
  for (const id of ['pinned-scroller', 'pinned-caption', 'current-caption', 'split-control']) $(id).hidden = false;
  if (page.fitting) fitZoom();  // side by side, each has half the room
  else drawViews();
  showFigures();
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

async function downloadRom() {
  const response = await api('/api/rom', {method: 'POST', body: page.result.parts.file});
  if (!response.ok) {
    showMessage((await response.json()).error);
    return;
  }
  download(await response.blob(), renamed(page.result.file_name, '.img'));
}

// Shortcuts, for keys typed outside the settings' own fields.
const shortcuts = {
  o: () => $('file').click(),
  a: () => $('pin').click(),
  s: () => { if (!$('split-control').hidden) $('split').click(); },
  '+': () => zoomBy(1),
  '=': () => zoomBy(1),
  '-': () => zoomBy(-1),
  '0': () => fitZoom(),
  f: () => document.querySelector('[data-view="alternate"]').click(),
  e: () => document.querySelector('[data-view="eye"]').click(),
};

function zoomBy(step) {
  const zoom = $('zoom');
  const from = page.fitting ? Math.round(page.zoom) : Number(zoom.value);
  zoom.value = String(Math.min(Number(zoom.max), Math.max(Number(zoom.min), from + step)));
  zoom.dispatchEvent(new Event('input'));
}

// "fit": the largest whole zoom (at least 1) at which the picture fills the
// room beside the settings without scrolling, so that every pixel of the
// machine's is the same square; it follows the window's size until a zoom is
// chosen.
function fitZoom() {
  page.fitting = true;
  const result = page.result;
  if (!result) return;
  const scroller = $('canvas').parentElement;
  const sideBySide = page.pinned && !$('split').checked;
  const width = $('pictures').clientWidth / (sideBySide ? 2 : 1) - 8;
  const height = window.innerHeight - scroller.getBoundingClientRect().top - 12;
  const fit = Math.min(width / result.width, height / result.height);
  page.zoom = Math.max(1, Math.floor(fit));
  $('zoom-text').textContent = `fit (${page.zoom}x)`;
  drawViews();
}

// The split line follows the pointer dragged over the picture.
function takeSplitDrags() {
  const canvas = $('canvas');
  const moveSplit = (event) => {
    if (!page.pinned || !$('split').checked || !page.result) return;
    $('split-at').value = String(Math.round(event.offsetX / page.zoom));
    drawViews();
  };
  canvas.addEventListener('pointerdown', (event) => {
    if (!page.pinned || !$('split').checked) return;
    canvas.setPointerCapture(event.pointerId);
    moveSplit(event);
  });
  canvas.addEventListener('pointermove', (event) => { if (event.buttons) moveSplit(event); });
}

// A and B side by side pan together.
function takeSharedPan() {
  const scrollers = [$('pinned-scroller'), $('canvas').parentElement];
  for (const scroller of scrollers) {
    scroller.addEventListener('scroll', () => {
      for (const other of scrollers) {
        if (other === scroller) continue;
        if (other.scrollLeft !== scroller.scrollLeft) other.scrollLeft = scroller.scrollLeft;
        if (other.scrollTop !== scroller.scrollTop) other.scrollTop = scroller.scrollTop;
      }
    });
  }
}

function takeKeys() {
  document.addEventListener('keydown', (event) => {
    const typing = event.target.closest('input, select, textarea') && event.target.type !== 'checkbox' &&
      event.target.type !== 'range';
    if (typing || event.ctrlKey || event.metaKey || event.altKey) return;
    const action = shortcuts[event.key.toLowerCase()];
    if (!action) return;
    event.preventDefault();
    action();
  });
}

function takeResultEvents() {
  for (const button of document.querySelectorAll('[data-view]')) {
    button.addEventListener('click', () => {
      page.view = button.dataset.view;
      for (const other of document.querySelectorAll('[data-view]')) other.classList.toggle('chosen', other === button);
      drawViews();
    });
  }
  $('zoom-fit').addEventListener('click', fitZoom);
  window.addEventListener('resize', () => { if (page.fitting) fitZoom(); });
  $('canvas').addEventListener('wheel', (event) => {
    event.preventDefault();
    zoomBy(event.deltaY < 0 ? 1 : -1);
  }, {passive: false});
  takeSplitDrags();
  takeSharedPan();
  $('zoom').addEventListener('input', () => {
    page.fitting = false;
    page.zoom = Number($('zoom').value);
    $('zoom-text').textContent = page.zoom + 'x';
    drawViews();
  });
  for (const button of document.querySelectorAll('[data-preset]')) {
    button.addEventListener('click', () => {
      applyPreset(presets[button.dataset.preset]);
      settingsChanged();
    });
  }
  $('canvas').addEventListener('mousemove', showTimeline);
  $('convert').addEventListener('click', convert);
  $('cancel').addEventListener('click', cancelConversion);
  $('pin').addEventListener('click', pin);
  $('split').addEventListener('change', () => (page.fitting ? fitZoom() : drawViews()));
  $('split-at').addEventListener('input', drawViews);
  $('crop-start').addEventListener('click', startCrop);
  $('copy').addEventListener('click', () => navigator.clipboard?.writeText($('command').textContent));
  $('download-tsl').addEventListener('click', () => download(page.result.parts.file, page.result.file_name));
  $('download-png').addEventListener('click', async () =>
    download(await downloadablePng(page.result.parts.eye), renamed(page.result.file_name, '.png')));
  $('download-rom').addEventListener('click', downloadRom);
  $('add-to-tray').addEventListener('click', addToTray);
  $('download-disk').addEventListener('click', downloadDisk);
}

// The page takes pictures at once; the settings follow the option table.
const settingsBuilt = loadOptions().then(() => {
  buildSettings();
  restoreAddress();
});
takePictureEvents();
takeResultEvents();
takeKeys();
$('about').textContent = about;
// After a reload: the test card of the address, else the picture last opened.
settingsBuilt.then(async () => {
  if (page.card) {
    convert();
    return;
  }
  const kept = await keptPicture();
  if (kept && !page.picture && !page.card) openPicture(kept.blob, kept.name, true);
});
