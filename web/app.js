// The page: prices in through the tool's reader, the module's filters over
// them as the settings move, the response, and the tool's CSV to download.
import { drawResponse, drawSeries, useModule } from "./chart.js";
import { floats, instantiate } from "./kestravane.js";

const $ = (id) => document.getElementById(id);
const wasm = await instantiate(await (await fetch("kestravane_web.wasm")).arrayBuffer());
useModule(wasm);
const encoder = new TextEncoder(), decoder = new TextDecoder();

const state = { count: 0, name: "", output: 0, view: { start: 0, end: 0 }, lastMs: 0 };

function text(address) {
  const bytes = new Uint8Array(wasm.memory.buffer, address);
  return decoder.decode(bytes.subarray(0, bytes.indexOf(0)));
}

function showError(message) {
  $("error").textContent = message;
  $("error").hidden = !message;
}

// Texts in the module's memory, NUL-terminated, for the length of one call.
function withTexts(texts, call) {
  const addresses = texts.map((t) => {
    const bytes = encoder.encode(t + "\0"), address = wasm.malloc(bytes.length);
    new Uint8Array(wasm.memory.buffer, address, bytes.length).set(bytes);
    return address;
  });
  try {
    return call(...addresses);
  } finally {
    addresses.forEach((address) => wasm.free(address));
  }
}

// The settings, checked by the module (the tool's rules and messages, each
// setting named by its label here); the table and the response are for the
// settings last checked.
function settings() {
  const oscillator = $("filter").value === "oscillator";
  const fields = oscillator ? ["short", "ratio"] : ["period"];
  const texts = fields.map((id) => $(id).value), names = fields.map((id) => $(id).getAttribute("aria-label"));
  const check = oscillator ? wasm.kv_check_oscillator : wasm.kv_check_high_pass;
  if (withTexts([...texts, ...names], check) < 0) throw new Error(text(wasm.kv_error()));
  const [a, b = 0] = texts.map(Number);
  return { oscillator, a, b };
}

// The settings, or null after showing what is wrong with them.
function checkedSettings() {
  try {
    return settings();
  } catch (e) {
    showError(e.message);
    return null;
  }
}

// After a load: the output array beside the values, and the whole series in view.
function loaded(count, name) {
  if (state.output) wasm.free(state.output);
  state.count = count;
  state.name = name;
  state.output = wasm.malloc(Math.max(count, 1) * 4);
  state.view = { start: 0, end: count };
  const choice = text(wasm.kv_choice());
  $("status").textContent = `${name}: ${count} values${choice ? "; " + choice : ""}.`;
  showError("");
  update();
}

function load(bytes, name) {
  if (bytes.subarray(0, 4096).includes(0)) {
    showError(`${name} is not a text file (it holds NUL bytes); load a CSV of prices.`);
    return;
  }
  const address = wasm.malloc(Math.max(bytes.length, 1));
  new Uint8Array(wasm.memory.buffer, address, bytes.length).set(bytes);
  const count = wasm.kv_load(address, bytes.length, $("skip").checked ? 1 : 0);
  wasm.free(address);
  if (count < 0) {
    showError(`${name}: ${text(wasm.kv_error())}`);
    return;
  }
  loaded(count, name);
}

// The filter over the whole series, then the charts: the time the user
// waits for when a setting moves.
function update() {
  if (!state.count) return;
  const s = checkedSettings();
  if (!s) return;
  showError("");
  const began = performance.now();
  const input = wasm.kv_values();
  if (s.oscillator) wasm.Kestravane(input, s.a, s.b, state.count, state.output);
  else wasm.HighPass(input, s.a, state.count, state.output);
  draw(s);
  state.lastMs = performance.now() - began;
  $("status").dataset.redrawMs = state.lastMs.toFixed(2);
  $("status").textContent = $("status").textContent.replace(/ Recomputed.*$/, "") +
    ` Recomputed and redrawn in ${state.lastMs.toFixed(1)} ms.`;
  drawResponseFor(s);
}

function draw(s) {
  const values = floats(wasm, wasm.kv_values(), state.count), result = floats(wasm, state.output, state.count);
  drawSeries($("prices"), values, state.view, { label: "input", colour: "#1f4e79" });
  const label = s.oscillator ? `oscillator, short period ${s.a}, ratio ${s.b}` : `high-pass, period ${s.a}`;
  drawSeries($("result"), result, state.view, { label, colour: "#b5451b", zeroLine: true });
}

let responseKey = "";
function drawResponseFor(s) {
  const key = `${s.oscillator}/${s.a}/${s.b}`;
  if (key === responseKey) return;
  responseKey = key;
  const n = wasm.kv_response();
  const data = new Float64Array(wasm.memory.buffer, wasm.kv_response_data(), 2 * n);
  const points = [];
  for (let i = 0; i < n; ++i) points.push([data[2 * i], data[2 * i + 1]]);
  const marks = s.oscillator ? [[s.a, "short period"], [s.a * s.b, "long period"]]
                             : [[s.a, "period"], [2 * s.a, "twice the period"]];
  drawResponse($("response"), points, marks, "response");
}

function download() {
  const s = checkedSettings();
  if (!s) return;
  const size = wasm.kv_table();
  if (size < 0) {
    showError(`${state.name}: ${text(wasm.kv_error())}`);
    return;
  }
  const bytes = new Uint8Array(wasm.memory.buffer, wasm.kv_table_data(), size).slice();
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "text/csv" }));
  link.download = `${state.name.replace(/\.[^.]*$/, "")}.${s.oscillator ? "oscillator" : "highpass"}.csv`;
  document.body.append(link);
  link.click();
  link.remove();
}

// A slider and its number field move together.
for (const [range, number] of [["period-range", "period"], ["short-range", "short"], ["ratio-range", "ratio"]]) {
  $(range).addEventListener("input", () => { $(number).value = $(range).value; update(); });
  $(number).addEventListener("input", () => { $(range).value = $(number).value; update(); });
}
function showSettings() {
  for (const span of document.querySelectorAll(".setting")) span.hidden = span.dataset.for !== $("filter").value;
}
$("filter").addEventListener("change", () => { showSettings(); update(); });
$("file").addEventListener("change", async () => {
  const file = $("file").files[0];
  if (file) load(new Uint8Array(await file.arrayBuffer()), file.name);
});
$("sample").addEventListener("click", () => loaded(wasm.kv_sample(), "the sample series"));
$("skip").addEventListener("change", () => $("file").files[0] && $("file").dispatchEvent(new Event("change")));
$("download").addEventListener("click", download);
document.body.addEventListener("dragover", (e) => { e.preventDefault(); document.body.classList.add("dragging"); });
document.body.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.body.addEventListener("drop", async (e) => {
  e.preventDefault();
  document.body.classList.remove("dragging");
  const file = e.dataTransfer.files[0];
  if (file) load(new Uint8Array(await file.arrayBuffer()), file.name);
});

// Zoom (wheel) and pan (drag) on the time axis of both series charts.
for (const canvas of [$("prices"), $("result")]) {
  canvas.addEventListener("wheel", (e) => {
    if (!state.count) return;
    e.preventDefault();
    const { start, end } = state.view;
    const at = start + (end - start) * Math.min(1, Math.max(0, (e.offsetX - 64) / (canvas.width - 76)));
    const factor = e.deltaY < 0 ? 0.8 : 1.25;
    const span = Math.min(state.count, Math.max(10, (end - start) * factor));
    const newStart = Math.min(Math.max(0, at - (at - start) * span / (end - start)), state.count - span);
    state.view = { start: newStart, end: newStart + span };
    draw(settings());
  }, { passive: false });
  let dragFrom = null;
  canvas.addEventListener("mousedown", (e) => { dragFrom = { x: e.clientX, view: { ...state.view } }; });
  window.addEventListener("mouseup", () => { dragFrom = null; });
  window.addEventListener("mousemove", (e) => {
    if (!dragFrom || !state.count) return;
    const span = dragFrom.view.end - dragFrom.view.start;
    const shift = -(e.clientX - dragFrom.x) * span / (canvas.width - 76);
    const newStart = Math.min(Math.max(0, dragFrom.view.start + shift), state.count - span);
    state.view = { start: newStart, end: newStart + span };
    draw(settings());
  });
  canvas.addEventListener("dblclick", () => { state.view = { start: 0, end: state.count }; draw(settings()); });
}

showSettings();
loaded(wasm.kv_sample(), "the sample series");
window.kestravanePage = { state, settings };
