// Drawing of the page's charts on canvases: a series over a window of its
// rows (the minimum and maximum of each pixel column, so that no spike is
// lost however long the series), and a gain curve on a log axis.
const margin = { left: 64, right: 12, top: 22, bottom: 26 };

// The ticks and their labels come from the page's module, which chooses
// them as the tool's SVG charts do: useModule(exports) once, before drawing.
let module = null;
const decoder = new TextDecoder();

export function useModule(exports) {
  module = exports;
}

// The n ticks the module's last kv_*_ticks call chose: [{ at, label, shift }].
function chosen(n) {
  const at = new Float64Array(module.memory.buffer, module.kv_ticks_at(), n);
  const shift = new Float64Array(module.memory.buffer, module.kv_ticks_shift(), n);
  const bytes = new Uint8Array(module.memory.buffer, module.kv_ticks_labels());
  const out = [];
  for (let i = 0, p = 0; i < n; ++i) {
    const end = bytes.indexOf(0, p);
    out.push({ at: at[i], label: decoder.decode(bytes.subarray(p, end)), shift: shift[i] });
    p = end + 1;
  }
  return out;
}

const ticks = (lo, hi, count) => chosen(module.kv_value_ticks(lo, hi, count));

function frame(ctx, canvas, label, colour) {
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.font = "bold 13px 'DejaVu Sans', Arial, sans-serif";
  ctx.textAlign = "left";
  ctx.fillStyle = colour;
  ctx.fillText(label, margin.left + 6, 15);
}

// values: a Float32Array; view: {start, end} rows (end exclusive).
export function drawSeries(canvas, values, view, { label, colour, zeroLine }) {
  const ctx = canvas.getContext("2d");
  frame(ctx, canvas, label, colour);
  const width = canvas.width - margin.left - margin.right, height = canvas.height - margin.top - margin.bottom;
  const start = Math.max(0, Math.floor(view.start)), end = Math.min(values.length, Math.ceil(view.end));
  if (end - start < 1) return;
  const columns = Math.max(1, Math.floor(width)), perColumn = (end - start) / columns;
  const low = new Float64Array(columns).fill(Infinity), high = new Float64Array(columns).fill(-Infinity);
  let lo = Infinity, hi = -Infinity;
  for (let i = start; i < end; ++i) {
    const v = values[i];
    if (!Number.isFinite(v)) continue;
    const c = Math.min(columns - 1, Math.floor((i - start) / perColumn));
    if (v < low[c]) low[c] = v;
    if (v > high[c]) high[c] = v;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  if (!(lo <= hi)) { lo = -1; hi = 1; }
  if (zeroLine) { lo = Math.min(lo, 0); hi = Math.max(hi, 0); }
  if (hi - lo < 1e-30) { lo -= 1; hi += 1; }
  const pad = (hi - lo) * 0.05;
  lo -= pad; hi += pad;
  const y = (v) => margin.top + height * (hi - v) / (hi - lo);
  ctx.font = "11px 'DejaVu Sans', Arial, sans-serif";
  ctx.textAlign = "right";
  for (const { at: t, label: text } of ticks(lo, hi, 4)) {
    ctx.strokeStyle = "#e4e7eb";
    ctx.beginPath(); ctx.moveTo(margin.left, y(t)); ctx.lineTo(margin.left + width, y(t)); ctx.stroke();
    ctx.fillStyle = "#52606d";
    ctx.fillText(text, margin.left - 6, y(t) + 4);
  }
  ctx.textAlign = "center";
  // Rows start to end at pixels 0 to width: the loaded rows' times, or numbers.
  const rows = chosen(module.kv_row_ticks(start, Math.max(end, start + 1), width, margin.left - 2, margin.right - 2, 11));
  for (const { at: t, label: text, shift } of rows) {
    const x = margin.left + width * (t - start) / Math.max(1, end - start);
    ctx.fillStyle = "#52606d";
    ctx.fillText(text, x + shift, canvas.height - 8);
  }
  if (zeroLine) {
    ctx.strokeStyle = "#52606d"; ctx.setLineDash([5, 4]);
    ctx.beginPath(); ctx.moveTo(margin.left, y(0)); ctx.lineTo(margin.left + width, y(0)); ctx.stroke();
    ctx.setLineDash([]);
  }
  ctx.strokeStyle = colour; ctx.lineWidth = 1.3;
  ctx.beginPath();
  let drawing = false;
  if (end - start <= columns) {
    // Fewer rows than pixels: every value, joined; a NaN leaves a gap.
    for (let i = start; i < end; ++i) {
      if (!Number.isFinite(values[i])) { drawing = false; continue; }
      const x = margin.left + width * (i - start + 0.5) / (end - start);
      if (drawing) ctx.lineTo(x, y(values[i])); else ctx.moveTo(x, y(values[i]));
      drawing = true;
    }
  } else {
    for (let c = 0; c < columns; ++c) {
      if (low[c] > high[c]) { drawing = false; continue; }
      const x = margin.left + c + 0.5;
      if (!drawing) ctx.moveTo(x, y(low[c])); else ctx.lineTo(x, y(low[c]));
      ctx.lineTo(x, y(high[c]));
      drawing = true;
    }
  }
  ctx.stroke();
  ctx.strokeStyle = "#9aa5b1"; ctx.lineWidth = 1;
  ctx.strokeRect(margin.left, margin.top, width, height);
}

// points: [[bars, gain], ...]; marks: [[bars, name], ...].
export function drawResponse(canvas, points, marks, title) {
  const ctx = canvas.getContext("2d");
  frame(ctx, canvas, title, "#1f2933");
  if (points.length < 2) return;
  const width = canvas.width - margin.left - margin.right, height = canvas.height - margin.top - margin.bottom;
  const lo = Math.log10(points[0][0]), hi = Math.log10(points[points.length - 1][0]);
  const top = Math.max(1, ...points.map((p) => p[1])) * 1.08;
  const x = (bars) => margin.left + width * (Math.log10(bars) - lo) / (hi - lo);
  const y = (g) => margin.top + height * (1 - g / top);
  ctx.font = "11px 'DejaVu Sans', Arial, sans-serif";
  for (const { at: g, label: text } of ticks(0, top, 5)) {
    ctx.strokeStyle = "#e4e7eb";
    ctx.beginPath(); ctx.moveTo(margin.left, y(g)); ctx.lineTo(margin.left + width, y(g)); ctx.stroke();
    ctx.fillStyle = "#52606d"; ctx.textAlign = "right";
    ctx.fillText(text, margin.left - 6, y(g) + 4);
  }
  ctx.textAlign = "center";
  for (const { at: b, label: text } of chosen(module.kv_decade_ticks(points[0][0], points[points.length - 1][0]))) {
    ctx.fillStyle = "#52606d";
    ctx.fillText(text, x(b), canvas.height - 8);
  }
  ctx.strokeStyle = "#1f4e79"; ctx.lineWidth = 1.8;
  ctx.beginPath();
  points.forEach(([b, g], i) => (i ? ctx.lineTo(x(b), y(g)) : ctx.moveTo(x(b), y(g))));
  ctx.stroke();
  ctx.textAlign = "right";
  marks.forEach(([bars, name], i) => {
    const p = points.find((q) => q[0] >= bars) ?? points[points.length - 1];
    ctx.strokeStyle = "#b5451b"; ctx.setLineDash([4, 3]);
    ctx.beginPath(); ctx.moveTo(x(bars), margin.top); ctx.lineTo(x(bars), margin.top + height); ctx.stroke();
    ctx.setLineDash([]);
    ctx.fillStyle = "#b5451b";
    ctx.beginPath(); ctx.arc(x(bars), y(p[1]), 3.5, 0, 2 * Math.PI); ctx.fill();
    ctx.fillText(`${name}: gain ${p[1].toFixed(2)}`, margin.left + width - 6, margin.top + height - 10 - 15 * i);
  });
  ctx.strokeStyle = "#9aa5b1"; ctx.lineWidth = 1;
  ctx.strokeRect(margin.left, margin.top, width, height);
}
