// The page: prices in through the tool's reader (the page's module), the
// filters over them through the npm package as the settings move (one
// setting, or two side by side), the responses, and the tool's CSV to
// download. The settings and the file's name live in the page's address, so
// a link reopens them.
import { clearChart, drawResponse, drawSeries, useModule } from "./chart.js";
import { floats, instantiate, withTexts as withModuleTexts } from "./kestravane.js";
import * as kestravane from "./kestravane/index.js";

const $ = (id) => document.getElementById(id);
const [wasm] = await Promise.all([instantiate(fetch("kestravane_web.wasm")), kestravane.load()]);
useModule(wasm);
const decoder = new TextDecoder();
const colours = { input: "#1f4e79", first: "#b5451b", second: "#2b7a4b" };

const state = {
  count: 0, name: "", file: null, outputs: [], computed: null, view: { start: 0, end: 0 },
  plot: null, lastMs: 0, times: [], linkedFile: "",
};

function text(address) {
  const bytes = new Uint8Array(wasm.memory.buffer, address);
  return decoder.decode(bytes.subarray(0, bytes.indexOf(0)));
}

const withTexts = (texts, call) => withModuleTexts(wasm, texts, call);

function showError(message) {
  $("error").textContent = message;
  $("error").hidden = !message;
}

// ---- Settings: the one reading of the boxes, for every handler.

// Each filter's boxes, for its first and second setting; messages name a
// box by its label.
const fields = {
  oscillator: [["short", "ratio"], ["short2", "ratio2"]],
  highpass: [["period"], ["period2"]],
};

// {filter, oscillator, list: [{a, b}, ...]}, or {error}: each setting
// checked by the module (the tool's rules and messages, each box named by
// its label here), which keeps them for the download.
function readSettings() {
  const filter = $("filter").value, oscillator = filter === "oscillator";
  const check = oscillator ? wasm.kv_check_oscillator : wasm.kv_check_high_pass;
  const list = [];
  for (const [which, ids] of fields[filter].entries()) {
    if (which === 1 && $("second").hidden) break;
    const texts = ids.map((id) => $(id).value), names = ids.map((id) => $(id).getAttribute("aria-label"));
    if (withTexts([...texts, ...names], (...a) => check(which, ...a)) < 0)
      return { error: text(wasm.kv_error()) };
    list.push({ a: Number(texts[0]), b: oscillator ? Number(texts[1]) : 0 });
  }
  return { filter, oscillator, list };
}

function settingName(oscillator, { a, b }) {
  return oscillator ? `oscillator, short period ${a}, ratio ${b}` : `high-pass, period ${a}`;
}
// For a narrow chart's legend.
function settingShort(oscillator, { a, b }) {
  return oscillator ? `oscillator ${a}, ${b}` : `high-pass ${a}`;
}

// ---- The address: the settings and the file's name.

function addressOf(s) {
  const p = new URLSearchParams();
  p.set("filter", s.filter);
  const names = s.oscillator ? [["short", "ratio"], ["short2", "ratio2"]] : [["period"], ["period2"]];
  s.list.forEach((setting, i) => names[i].forEach((name, j) => p.set(name, String(j ? setting.b : setting.a))));
  if ($("column").value.trim()) p.set("column", $("column").value.trim());
  if ($("skip").checked) p.set("skip", "1");
  if ($("reverse").checked) p.set("reverse", "1");
  if (state.file) p.set("file", state.name);
  return "#" + p.toString();
}

// Sets the boxes from the address, the page's defaults where it is silent.
function applyAddress() {
  const p = new URLSearchParams(location.hash.slice(1));
  $("filter").value = p.get("filter") === "highpass" ? "highpass" : "oscillator";
  for (const id of ["period", "short", "ratio", "period2", "short2", "ratio2"]) setBox(id, p.get(id) ?? $(id).defaultValue);
  $("second").hidden = !(p.has("period2") || p.has("short2"));
  $("add-second").hidden = !$("second").hidden;
  $("column").value = p.get("column") ?? "";
  $("skip").checked = p.get("skip") === "1";
  $("reverse").checked = p.get("reverse") === "1";
  state.linkedFile = p.get("file") ?? "";
  showSettings();
}

// A new history entry for each change of the settings, one for a whole
// move of one setting's slider or box (its first step pushes, the rest
// replace): a drag, typing, or key presses less than moveMs apart; none for
// the page's first showing. While a setting moves, the address follows once
// it rests for restMs (browsers refuse a flood of history calls, and each
// costs the main thread a millisecond or two).
let move = null, shown = false, recording = 0, ending = 0;
const moveMs = 1000, restMs = 500;
function moving(id) {
  clearTimeout(ending);
  if (move?.id !== id) move = { id, going: false };
}
function moved(id) {
  clearTimeout(ending);
  ending = setTimeout(() => { if (move?.id === id) move = null; }, moveMs);
}
function endMove() {
  clearTimeout(ending);
  move = null;
}
function record(s) {
  clearTimeout(recording);
  recording = 0;
  if (move?.going) {
    recording = setTimeout(() => {
      recording = 0;
      history.replaceState(null, "", addressOf(s));
    }, restMs);
    return;
  }
  const address = addressOf(s);
  if (address !== location.hash) {
    if (!shown) history.replaceState(null, "", address);
    else history.pushState(null, "", address);
  }
  if (move) move.going = true;
  shown = true;
}

// ---- Loading.

// How the file was read: what reading it again would change.
const reading = () => `${$("column").value.trim()}/${$("skip").checked}/${$("reverse").checked}`;

function reload() {
  if (state.file) load(state.file, state.name);
  else loaded(wasm.kv_sample($("reverse").checked ? 1 : 0), "the sample series", null);
}

function loaded(count, name, file) {
  endMove();
  state.count = count;
  state.name = name;
  state.file = file;
  state.outputs = [new Float32Array(count), new Float32Array(count)];
  state.versions = [0, 0];
  state.computed = null;
  state.prices = null;
  state.seriesLeft = 0;
  state.reading = reading();
  state.view = { start: 0, end: count };
  const choice = text(wasm.kv_choice()), order = text(wasm.kv_order());
  let note = "";
  // A link's settings name its file, which stays on the machine it was
  // made on: said until a file is opened here.
  if (file) state.linkedFile = "";
  else if (state.linkedFile)
    note = ` The link's settings were for ${state.linkedFile}: open it to see them on that file.`;
  if ($("reverse").checked) note = " Filtered oldest first (reversed)." + note;
  $("status").dataset.loaded = `${name}: ${count} values${choice ? "; " + choice : ""}.${note}`;
  $("order").textContent = order ? `${name}: ${order}.` : "";
  $("order").hidden = !order;
  showError("");
  if (!count) {
    // Every row's value missing, and passed over: the table has the rows,
    // the charts nothing to show.
    for (const id of ["prices", "result", "response"]) clearChart($(id));
    $("status").textContent = `${$("status").dataset.loaded} Every value is missing: nothing to chart.`;
    return;
  }
  update();
}

// A file the reader refused: nothing is shown until it reads (the module
// no longer holds the last file), and the boxes that change the reading
// read this one again.
function failed(name, bytes) {
  const message = `${name}: ${text(wasm.kv_error())}`;
  loaded(0, name, bytes);
  $("status").textContent = `${name}: not read.`;
  showError(message);
}

function load(bytes, name) {
  const address = wasm.malloc(Math.max(bytes.length, 1));
  new Uint8Array(wasm.memory.buffer, address, bytes.length).set(bytes);
  const count = withTexts([$("column").value.trim()], (column) =>
    wasm.kv_load(address, bytes.length, column, $("skip").checked ? 1 : 0, $("reverse").checked ? 1 : 0));
  wasm.free(address);
  if (count < 0) {
    failed(name, bytes);
    return;
  }
  loaded(count, name, bytes);
}

// ---- Computing and drawing.

// The filters over the whole series for the settings in the boxes (only
// for a setting that changed), through the package, into the page's own
// arrays; then the charts at the next frame: the work the user waits for
// when a setting moves. A response not measured yet is asked of the worker
// at once, and the frame waits for it a little (holdMs): the series and the
// response are then drawn in one frame, where two frames would cost the
// main thread each frame's own work twice.
function update() {
  if (!state.count) return;
  const s = readSettings();
  if (s.error) {
    showError(s.error);
    schedule("prices", "result");
    return;
  }
  showError("");
  const began = performance.now();
  const input = floats(wasm, wasm.kv_values(), state.count), was = state.computed;
  s.list.forEach(({ a, b }, i) => {
    const same = was && was.oscillator === s.oscillator && was.list[i]?.a === a && was.list[i]?.b === b;
    if (same) return;
    ++state.versions[i];
    const out = { out: state.outputs[i] };
    if (s.oscillator) kestravane.oscillator(input, a, b, out);
    else kestravane.highPass(input, a, out);
  });
  state.computed = s;
  state.computeMs = performance.now() - began;
  const charts = [...(was ? [] : ["prices"]), "result", "response", "timed"];
  if (askResponses(s)) hold(...charts);
  else schedule(...charts);
  unrecorded = s;
}

// The charts are drawn at the next frame, each once however many events
// came since the last: a slider sends more of them than a screen shows.
// hold() asks for them to be drawn once the responses they wait for have
// come, or after holdMs, whichever is first; schedule() at the next frame.
const pending = new Set(), holdMs = 30;
let frame = 0, holding = 0;
function schedule(...charts) {
  for (const c of charts) pending.add(c);
  clearTimeout(holding);
  holding = 0;
  if (!frame) frame = requestAnimationFrame(drawFrame);
}
function hold(...charts) {
  for (const c of charts) pending.add(c);
  if (!frame && !holding) holding = setTimeout(schedule, holdMs);
}
function drawFrame() {
  frame = 0;
  const began = performance.now();
  if (pending.has("prices") || pending.has("result")) redraw({ prices: pending.has("prices") });
  // (For a test's trace, when it asks: the frame that shows the response.)
  if (pending.has("response") && state.computed && drawResponses(state.computed) && state.markResponses)
    performance.mark("response drawn");
  if (!afterFrame) afterFrame = setTimeout(whenDrawn);
  if (pending.has("timed")) {
    state.lastMs = state.computeMs + performance.now() - began;
    state.times.push(state.lastMs);
    if (state.times.length > 100) state.times.shift();
    $("status").textContent = `${$("status").dataset.loaded} Recomputed and redrawn in ${state.lastMs.toFixed(1)} ms.`;
  }
  pending.clear();
}

// What the frame need not wait for, in a task after it: the address of the
// settings drawn, and the curves measured ahead.
let unrecorded = null, afterFrame = 0;
function whenDrawn() {
  afterFrame = 0;
  if (unrecorded) record(unrecorded);
  unrecorded = null;
  if (drawnResponses && state.computed && drawnResponses === shownKeys(state.computed)) measureAhead(state.computed);
}

const rangeText = ([lo, hi]) => (lo <= hi ? `from ${+lo.toPrecision(6)} to ${+hi.toPrecision(6)}` : "no values");

// The series charts, from the last computed results, whatever the boxes
// hold now; the prices' chart only when asked for (it changes with the
// view, the window or the file, not the settings) or when the result's
// value axis needs more room. The two share that room, so that their time
// axes line up.
function redraw({ prices: withPrices = true } = {}) {
  if (!state.count) return;
  const axisTitle = text(wasm.kv_axis_title()), valueName = text(wasm.kv_value_name());
  const start = Math.floor(state.view.start), end = Math.ceil(state.view.end) - 1;
  const rows = `${axisTitle} ${text(wasm.kv_row_label(start))} to ${text(wasm.kv_row_label(end))}`;
  const drawPrices = (minLeft) => {
    state.prices = drawSeries($("prices"), {
      lines: [{ values: floats(wasm, wasm.kv_values(), state.count), colour: colours.input, name: `${valueName} of ${state.name}`, short: valueName }],
      view: state.view, xTitle: axisTitle, yTitle: valueName === "value" ? "price" : valueName, minLeft,
    });
    state.plot = state.prices.plot;
    $("prices").setAttribute("aria-label", `${valueName} of ${state.name}, ${rows}: ${rangeText(state.prices.ranges[0])}`);
  };
  if (withPrices || !state.prices) drawPrices(state.seriesLeft);
  const s = state.computed;
  if (!s) return;
  const lines = s.list.map((setting, i) => ({
    values: state.outputs[i], version: state.versions[i], colour: i ? colours.second : colours.first,
    name: settingName(s.oscillator, setting), short: settingShort(s.oscillator, setting),
  }));
  const result = drawSeries($("result"), { lines, view: state.view, xTitle: axisTitle,
                                           yTitle: s.oscillator ? "oscillator" : "highpass", zeroLine: true,
                                           minLeft: state.prices.plot.left });
  if (result.plot.left > state.prices.plot.left) drawPrices(result.plot.left);
  state.seriesLeft = Math.max(state.prices.needed, result.needed);
  $("result").setAttribute("aria-label", lines.map((l, i) => `${l.name}, ${rows}: ${rangeText(result.ranges[i])}`).join("; "));
}

// The responses depend on the settings alone: measured once per setting,
// by a worker, one at a time; while one is measured, only the newest
// setting asked for waits its turn. The chart is drawn once every curve
// the settings shown need has come (and with it the charts held for it).
// A second worker measures ahead, once the charts are drawn, the curves of
// the settings one step of a slider away from those shown, so that a key
// press on a slider finds its curve and every chart changes in its first
// frame.
const responses = new Map();
const worker = new Worker("response_worker.js", { type: "module" });
const ahead = new Worker("response_worker.js", { type: "module" });
let measuring = null, waiting = null, drawnResponses = "", measuringAhead = false;
const responseKey = (oscillator, { a, b }) => `${oscillator ? 1 : 0}/${a}/${b}`;
function measure(request) {
  if (measuring) { waiting = request; return; }
  measuring = request;
  worker.postMessage({ requests: [request] });
}
// The newest curves kept, the least recently shown or measured first to go.
function remember(curves) {
  for (const { key, points } of curves) {
    responses.delete(key);
    responses.set(key, points);
  }
  while (responses.size > 256) responses.delete(responses.keys().next().value);
}
function recall(key) {
  const points = responses.get(key);
  responses.delete(key);
  responses.set(key, points);
  return points;
}
// The value a key gives a setting's slider or box, as the browser's own
// default would: arrows step by one (within the box's or the slider's
// bounds), Page Up and Page Down by a tenth of the slider's range, rounded to
// a whole step, Home and End to its ends; undefined for another key, or for
// a page, Home or End key off a slider, or a box that holds no number.
function keyTarget(control, value, key) {
  if (!Number.isInteger(value)) return undefined;
  if (control.type !== "range") {
    const to = { ArrowUp: value + 1, ArrowDown: value - 1 }[key];
    return to === undefined ? undefined : Math.min(Number(control.max), Math.max(Number(control.min), to));
  }
  const min = Number(control.min), max = Number(control.max), page = Math.max((max - min) / 10, 1);
  const to = { ArrowRight: value + 1, ArrowUp: value + 1, ArrowLeft: value - 1, ArrowDown: value - 1,
               PageUp: value + page, PageDown: value - page, Home: min, End: max }[key];
  if (to === undefined || (value < min && key !== "Home") || (value > max && key !== "End")) return undefined;
  return Math.min(max, Math.max(min, min + Math.round(to - min)));
}
const longestOf = (s, { a, b }) => (s.oscillator ? a * b : a);

// The settings one key press away from those shown: `keys` pressed on each
// of their sliders.
function nearby(s, keys) {
  const near = [];
  s.list.forEach((setting, i) => fields[s.filter][i].forEach((id, j) => {
    for (const key of keys) {
      const to = keyTarget($(id + "-range"), j ? setting.b : setting.a, key);
      if (to !== undefined) near.push(j ? { a: setting.a, b: to } : { a: to, b: setting.b });
    }
  }));
  return near;
}

// Measured ahead: first the settings an arrow key's step away, then those a
// page step away (Page Up, Page Down), each ring in one message, and only
// up to the sliders' longest period (a short period of 200 at a ratio of
// 20), where a curve takes about 30 ms of a core; a longer one
// (seconds near 2^31) only for a setting typed and shown.
const aheadRings = [["ArrowRight", "ArrowLeft"], ["PageUp", "PageDown"]], aheadLongest = 4000;
function measureAhead(s) {
  if (measuringAhead || !s) return;
  for (const keys of aheadRings) {
    const requests = [];
    for (const near of nearby(s, keys)) {
      const key = responseKey(s.oscillator, near);
      if (longestOf(s, near) > aheadLongest || responses.has(key) || measuring?.key === key ||
          requests.some((r) => r.key === key)) continue;
      requests.push({ key, oscillator: s.oscillator, ...near });
    }
    if (requests.length) {
      measuringAhead = true;
      ahead.postMessage({ requests });
      return;
    }
  }
}
ahead.onmessage = ({ data: { curves } }) => {
  measuringAhead = false;
  remember(curves);
  if (keyMove) return keyMoveReady();
  if (state.computed && drawnResponses !== shownKeys(state.computed) && !askResponses(state.computed)) schedule("response");
  else measureAhead(state.computed);
};
const shownKeys = (s) => s.list.map((setting) => responseKey(s.oscillator, setting)).join(" ");
worker.onmessage = ({ data: { curves } }) => {
  remember(curves);
  measuring = null;
  const next = waiting;
  waiting = null;
  if (next && !responses.has(next.key)) measure(next);
  if (keyMove) return keyMoveReady();
  if (state.computed && !askResponses(state.computed)) schedule("response");
};

// Asks the worker for each curve of `s` not measured yet; whether any is.
function askResponses(s) {
  const missing = s.list.filter((setting) => !responses.has(responseKey(s.oscillator, setting)));
  for (const setting of missing) {
    const key = responseKey(s.oscillator, setting);
    if (measuring?.key !== key && waiting?.key !== key) measure({ key, oscillator: s.oscillator, a: setting.a, b: setting.b });
  }
  return missing.length > 0;
}

// Whether it drew: not while a curve is still to come.
function drawResponses(s) {
  if (askResponses(s)) return false;
  const curves = s.list.map((setting, i) => ({
    points: recall(responseKey(s.oscillator, setting)), colour: i ? colours.second : colours.first,
    name: settingName(s.oscillator, setting), short: settingShort(s.oscillator, setting),
    marks: s.oscillator ? [[setting.a, "short period"], [setting.a * setting.b, "long period"]]
                        : [[setting.a, "period"], [2 * setting.a, "twice the period"]],
  }));
  drawResponse($("response"), curves);
  drawnResponses = shownKeys(s);
  $("response").setAttribute("aria-label", "gain against cycle length: " + curves.map(({ name, points }) => {
    let best = 1;
    for (let i = 3; i < points.length; i += 2) if (points[i] > points[best]) best = i;
    return `${name}: peak gain ${points[best].toFixed(2)} at ${+points[best - 1].toPrecision(4)} bars`;
  }).join("; "));
  return true;
}

function download() {
  const s = readSettings();
  if (s.error) {
    showError(s.error);
    return;
  }
  const size = wasm.kv_table(s.list.length);
  if (size < 0) {
    showError(`${state.name}: ${text(wasm.kv_error())}`);
    return;
  }
  const bytes = new Uint8Array(wasm.memory.buffer, wasm.kv_table_data(), size).slice();
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "text/csv" }));
  const base = state.file ? state.name.replace(/\.[^.]*$/, "") : "sample";
  link.download = `${base}.${s.oscillator ? "oscillator" : "highpass"}.csv`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// ---- Controls.

function setBox(id, value) {
  $(id).value = value;
  if ($(id + "-range")) $(id + "-range").value = value;
}

function showSettings() {
  for (const span of document.querySelectorAll(".setting")) span.hidden = span.dataset.for !== $("filter").value;
}

// A key press on a slider or box whose new setting's response is neither
// measured nor measured ahead moves the setting once the curve has come, or
// after keyHoldMs, whichever is first: the browser would paint the control's
// move at once and the charts a frame later, each frame's work twice on the
// main thread, where now every chart and the control change in one frame.
// Presses while one waits go on from its value. A setting whose longest
// period is beyond aheadLongest (a curve of over 30 ms, up to
// seconds near 2^31) does not wait: the control and the series change at
// once, the response when its curve comes. (A drag or a value typed in a
// box shows at once too: their next value cannot be known ahead.)
const keyHoldMs = 100;
let keyMove = null;  // {id, value, key: the curve's key, timer}
function pressed(id, control, e) {
  if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
  if (keyMove && keyMove.id !== id) applyKeyMove();
  const held = keyMove?.id === id;
  const to = keyTarget(control, held ? keyMove.value : Number(control.value), e.key);
  if (to === undefined) return;
  const s = readSettings();
  if (s.error || !state.count) return;
  let setting = null;
  fields[s.filter].forEach((ids, i) => ids.forEach((name, j) => {
    if (name === id) setting = j ? { a: s.list[i].a, b: to } : { a: to, b: s.list[i].b };
  }));
  if (!setting) return;
  const key = responseKey(s.oscillator, setting);
  if (!held && (responses.has(key) || longestOf(s, setting) > aheadLongest)) return;
  e.preventDefault();
  keyMove = { id, value: to, key, timer: keyMove?.timer ?? setTimeout(applyKeyMove, keyHoldMs) };
  if (responses.has(key)) applyKeyMove();
  else if (measuring?.key !== key && waiting?.key !== key) measure({ key, oscillator: s.oscillator, ...setting });
}
function applyKeyMove() {
  if (!keyMove) return;
  const { id, value, timer } = keyMove;
  clearTimeout(timer);
  keyMove = null;
  setBox(id, value);
  moving(id);
  update();
  moved(id);
}
function dropKeyMove() {
  if (keyMove) clearTimeout(keyMove.timer);
  keyMove = null;
}
const keyMoveReady = () => { if (keyMove && responses.has(keyMove.key)) applyKeyMove(); };

// A slider and its number box move together.
for (const id of ["period", "short", "ratio", "period2", "short2", "ratio2"]) {
  for (const [from, to] of [[id + "-range", id], [id, id + "-range"]]) {
    $(from).addEventListener("keydown", (e) => pressed(id, $(from), e));
    $(from).addEventListener("input", () => {
      dropKeyMove();
      $(to).value = $(from).value;
      moving(id);
      update();
    });
    $(from).addEventListener("change", () => moved(id));
  }
}
$("filter").addEventListener("change", () => { endMove(); showSettings(); update(); });
$("add-second").addEventListener("click", () => {
  $("second").hidden = false;
  $("add-second").hidden = true;
  endMove();
  update();
  $(fields[$("filter").value][1][0]).focus();
});
$("remove-second").addEventListener("click", () => {
  $("second").hidden = true;
  $("add-second").hidden = false;
  endMove();
  update();
  $("add-second").focus();
});
$("file").addEventListener("change", async () => {
  const file = $("file").files[0];
  if (file) load(new Uint8Array(await file.arrayBuffer()), file.name);
});
$("sample").addEventListener("click", () => { state.file = null; reload(); });
for (const id of ["skip", "reverse"]) $(id).addEventListener("change", reload);
$("column").addEventListener("change", reload);
$("download").addEventListener("click", download);
document.body.addEventListener("dragover", (e) => { e.preventDefault(); document.body.classList.add("dragging"); });
document.body.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.body.addEventListener("drop", async (e) => {
  e.preventDefault();
  document.body.classList.remove("dragging");
  const file = e.dataTransfer.files[0];
  if (file) load(new Uint8Array(await file.arrayBuffer()), file.name);
});
window.addEventListener("popstate", () => {
  // The entry shown now is not the one a pending replace was for.
  clearTimeout(recording);
  recording = 0;
  dropKeyMove();
  endMove();
  applyAddress();
  if (reading() !== state.reading) reload();
  else update();
});

// Zoom and pan on the time axis of both series charts: wheel, drag (mouse,
// pen or finger), keys.
function setView(start, span) {
  span = Math.min(state.count, Math.max(Math.min(10, state.count), span));
  start = Math.min(Math.max(0, start), state.count - span);
  state.view = { start, end: start + span };
  schedule("prices", "result");
}
function zoom(factor, fraction) {
  const { start, end } = state.view, at = start + (end - start) * fraction;
  const span = (end - start) * factor;
  setView(at - ((at - start) * span) / (end - start), span);
}
function fractionAt(canvas, clientX) {
  const plot = state.plot, box = canvas.getBoundingClientRect();
  return plot ? Math.min(1, Math.max(0, (clientX - box.left - plot.left) / plot.width)) : 0.5;
}
for (const canvas of [$("prices"), $("result")]) {
  canvas.addEventListener("wheel", (e) => {
    if (!state.count) return;
    e.preventDefault();
    zoom(e.deltaY < 0 ? 0.8 : 1.25, fractionAt(canvas, e.clientX));
  }, { passive: false });
  let dragFrom = null;
  canvas.addEventListener("pointerdown", (e) => {
    dragFrom = { x: e.clientX, view: { ...state.view } };
    canvas.setPointerCapture(e.pointerId);
  });
  canvas.addEventListener("pointerup", () => { dragFrom = null; });
  canvas.addEventListener("pointercancel", () => { dragFrom = null; });
  canvas.addEventListener("pointermove", (e) => {
    if (!dragFrom || !state.count || !state.plot) return;
    const span = dragFrom.view.end - dragFrom.view.start;
    setView(dragFrom.view.start - ((e.clientX - dragFrom.x) * span) / state.plot.width, span);
  });
  canvas.addEventListener("dblclick", () => setView(0, state.count));
  canvas.addEventListener("keydown", (e) => {
    if (!state.count) return;
    const span = state.view.end - state.view.start;
    const act = { "+": () => zoom(0.8, 0.5), "=": () => zoom(0.8, 0.5), "-": () => zoom(1.25, 0.5),
                  ArrowLeft: () => setView(state.view.start - span / 10, span),
                  ArrowRight: () => setView(state.view.start + span / 10, span),
                  "0": () => setView(0, state.count), Home: () => setView(0, state.count) }[e.key];
    if (act) { e.preventDefault(); act(); }
  });
}

// Charts follow their boxes' size, redrawn as soon as the new layout is
// known, before it is painted.
new ResizeObserver(() => {
  schedule("prices", "result", "response");
  cancelAnimationFrame(frame);
  drawFrame();
}).observe(document.querySelector(".charts"));

applyAddress();
showSettings();
reload();
// For tests: whether every chart shows the settings in the boxes.
const settled = () => !keyMove && !frame && !holding && !afterFrame && !unrecorded && !recording && !measuring && !waiting && (!state.count || !!state.computed &&
  drawnResponses === shownKeys(state.computed));
// For tests: the settings as the page reads them, or the error it shows.
const settings = () => {
  const s = readSettings();
  if (s.error) throw new Error(s.error);
  return s;
};
window.kestravanePage = { state, settled, settings };
