// Drawing of the page's charts on canvases, in CSS pixels on a backing
// store of the device's pixels (sharp lines on high-density screens).
//
// A series chart draws one or more lines over a window of rows: where there
// are more rows than pixel columns, the minimum and maximum of each column's
// rows, so that no spike is lost however long the series. The response chart
// draws gain curves on a logarithmic axis of cycle length.
//
// The ticks and their labels come from the page's module, which chooses
// them as the tool's SVG charts do (useModule(exports) once, before
// drawing); the number of value ticks is fitted here to the axis' height,
// and a log axis keeps, of the module's candidates, those whose labels do
// not collide.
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

const font = "'DejaVu Sans', Arial, sans-serif";
const ink = { grid: "#e4e7eb", text: "#52606d", frame: "#9aa5b1", title: "#1f2933" };
const gap = 14;  // the least room between two tick labels, in pixels

// A text's width in the context's font, measured once: the same labels and
// names come back at every drawing, and measuring shapes the text anew.
const widths = new Map();
function textWidth(ctx, text) {
  const key = `${ctx.font}\n${text}`;
  let width = widths.get(key);
  if (width === undefined) {
    if (widths.size >= 4096) widths.clear();
    widths.set(key, width = ctx.measureText(text).width);
  }
  return width;
}

// Each canvas's CSS box, as last laid out: read from a ResizeObserver, so
// that drawing never forces a layout.
const boxes = new WeakMap();
const watcher = new ResizeObserver((entries) => {
  for (const e of entries) boxes.set(e.target, [e.contentRect.width, e.contentRect.height]);
});

// Sizes the backing store to the canvas's CSS box and the device's pixel
// ratio; returns a context drawing in CSS pixels, and the box.
function prepare(canvas) {
  if (!boxes.has(canvas)) {
    boxes.set(canvas, [canvas.clientWidth, canvas.clientHeight]);
    watcher.observe(canvas);
  }
  const ratio = window.devicePixelRatio || 1;
  const [width, height] = boxes.get(canvas).map((v) => Math.max(1, v));
  const w = Math.round(width * ratio), h = Math.round(height * ratio);
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  // Opaque: nothing shows through a chart, and an opaque canvas is cheaper
  // to composite.
  const ctx = canvas.getContext("2d", { alpha: false });
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, width, height);
  return { ctx, width, height };
}

// An empty chart.
export function clearChart(canvas) {
  prepare(canvas);
}

// Ticks of a value axis over [lo, hi], `length` pixels high: as many as
// leave a line of text between neighbouring labels. A request for fewer than
// three can round to a step wider than half the range, and a short chart
// (a phone's) would then show a single label.
function valueTicks(lo, hi, length) {
  for (let count = Math.max(3, Math.floor(length / 40)); ; --count) {
    const ticks = chosen(module.kv_value_ticks(lo, hi, count));
    const room = ticks.length > 1 ? (length * (ticks[1].at - ticks[0].at)) / (hi - lo) : length;
    if (room >= 11 + gap || count <= 1) return ticks;
  }
}

// The plot's box, from `top` to the room the row axis takes at the bottom
// and from the value axis' labels (at least `minLeft`) to the right; and
// the value axis over [lo, hi] drawn: its labels and grid lines. Returns
// the box, the value-to-pixel map and the room the labels needed.
function valueAxis(ctx, width, height, top, lo, hi, minLeft = 0) {
  ctx.font = `11px ${font}`;
  const plotHeight = height - top - 40;
  const ticks = valueTicks(lo, hi, plotHeight);
  const needed = Math.ceil(30 + Math.max(...ticks.map((t) => textWidth(ctx, t.label)), 10));
  const left = Math.max(needed, minLeft);
  const plot = { left, top, width: Math.max(10, width - left - 14), height: Math.max(10, plotHeight) };
  const y = (v) => plot.top + (plot.height * (hi - v)) / (hi - lo);
  // The grid lines in one path: one stroke for the canvas to rasterise.
  ctx.strokeStyle = ink.grid;
  ctx.beginPath();
  for (const t of ticks) { ctx.moveTo(plot.left, y(t.at)); ctx.lineTo(plot.left + plot.width, y(t.at)); }
  ctx.stroke();
  ctx.textAlign = "right";
  ctx.fillStyle = ink.text;
  for (const t of ticks) ctx.fillText(t.label, plot.left - 6, y(t.at) + 4);
  return { plot, y, needed };
}

function axisTitles(ctx, plot, width, height, xTitle, yTitle) {
  ctx.fillStyle = ink.text;
  ctx.font = `12px ${font}`;
  ctx.textAlign = "center";
  ctx.fillText(xTitle, plot.left + plot.width / 2, height - 6);
  ctx.save();
  ctx.translate(13, plot.top + plot.height / 2);
  ctx.rotate(-Math.PI / 2);
  ctx.fillText(yTitle, 0, 0);
  ctx.restore();
}

// The legend: each entry's name in its colour, one after another along the
// top; on a narrow chart, on lines of their own, and its short name where
// the name does not fit. Returns its height.
function legend(ctx, entries, left, right) {
  ctx.font = `bold 12px ${font}`;
  ctx.textAlign = "left";
  let x = left, y = 14;
  for (const { name, short, colour } of entries) {
    const text = short && left + 14 + textWidth(ctx, name) > right ? short : name;
    const w = textWidth(ctx, text);
    if (x > left && x + w > right) { x = left; y += 16; }
    ctx.fillStyle = colour;
    ctx.fillRect(x, y - 8, 10, 3);
    ctx.fillText(text, x + 14, y);
    x += w + 30;
  }
  return y + 8;
}

// lines: [{values: Float32Array, version, colour, name, short}] over the rows
// loaded in the module (a line whose values and version are those of the
// last drawing keeps its columns' extremes); view: {start, end} rows (end exclusive); xTitle, yTitle: the
// axes' titles;
// minLeft: the least room for the value axis, so that charts stacked
// above each other share their time axis. Returns the plot's box, the
// room its value axis needed, and each line's range in view.
export function drawSeries(canvas, { lines, view, xTitle, yTitle, zeroLine, minLeft = 0 }) {
  const { ctx, width, height } = prepare(canvas);
  const top = legend(ctx, lines, 64, width - 12) + 6;
  const count = lines.length ? lines[0].values.length : 0;
  const start = Math.max(0, Math.floor(view.start)), end = Math.min(count, Math.ceil(view.end));

  // Each line's extremes per column of device pixels (about: the value
  // axis's room is not known yet), in one pass over its rows in view; the
  // value range over every line.
  const columns = Math.max(1, Math.floor((width - 90) * (window.devicePixelRatio || 1)));
  const extremes = lines.map(({ values, version }) => extremesOf(values, version, start, end, columns));
  let lo = Math.min(...extremes.map((e) => e.lo)), hi = Math.max(...extremes.map((e) => e.hi));
  if (!(lo <= hi)) { lo = -1; hi = 1; }
  if (zeroLine) { lo = Math.min(lo, 0); hi = Math.max(hi, 0); }
  if (hi - lo < 1e-30 * Math.max(1, Math.abs(hi))) { lo -= 1; hi += 1; }
  const pad = (hi - lo) * 0.05;
  lo -= pad; hi += pad;

  const { plot, y, needed } = valueAxis(ctx, width, height, top, lo, hi, minLeft);
  // The row axis: the module's ticks for the loaded rows (their times, or
  // their numbers), each row at the middle of its share of the plot.
  if (end > start) {
    ctx.textAlign = "center";
    ctx.fillStyle = ink.text;
    const ticks = chosen(module.kv_row_ticks(start - 0.5, end - 0.5, plot.width, plot.left - 4, 10, 11));
    for (const t of ticks)
      ctx.fillText(t.label, plot.left + (plot.width * (t.at - start + 0.5)) / (end - start) + t.shift, plot.top + plot.height + 15);
  }
  axisTitles(ctx, plot, width, height, xTitle, yTitle);
  if (zeroLine) {
    ctx.strokeStyle = ink.text; ctx.setLineDash([5, 4]);
    ctx.beginPath(); ctx.moveTo(plot.left, y(0)); ctx.lineTo(plot.left + plot.width, y(0)); ctx.stroke();
    ctx.setLineDash([]);
  }

  ctx.save();
  ctx.beginPath(); ctx.rect(plot.left, plot.top, plot.width, plot.height); ctx.clip();
  lines.forEach(({ values, colour }, i) => drawLine(ctx, values, start, end, extremes[i], plot, y, colour));
  ctx.restore();
  ctx.strokeStyle = ink.frame; ctx.lineWidth = 1;
  ctx.strokeRect(plot.left, plot.top, plot.width, plot.height);
  return { plot, needed, ranges: extremes.map((e) => [e.lo, e.hi]) };
}

const drawnExtremes = new WeakMap();
function extremesOf(values, version, start, end, columns) {
  const last = drawnExtremes.get(values), key = `${version}/${start}/${end}/${columns}`;
  if (version !== undefined && last?.key === key) return last.extremes;
  const extremes = columnExtremes(values, start, end, columns);
  drawnExtremes.set(values, { key, extremes });
  return extremes;
}

// The least and greatest value of each of `columns` runs of rows in
// [start, end), and over them all (NaN passed over: a column of NaN alone
// has low > high). Up to four rows a column: one row per column.
function columnExtremes(values, start, end, columns) {
  // Up to four rows a column, every row is drawn (a line through them looks
  // smoother than columns of one or two rows).
  const n = end - start <= 4 * columns ? Math.max(0, end - start) : columns;
  const low = new Float64Array(n).fill(Infinity), high = new Float64Array(n).fill(-Infinity);
  let lo = Infinity, hi = -Infinity;
  const perColumn = (end - start) / n;
  for (let c = 0, i = start; c < n; ++c) {
    const last = c === n - 1 ? end : start + Math.floor((c + 1) * perColumn);
    let l = Infinity, h = -Infinity;
    for (; i < last; ++i) {
      const v = values[i];
      if (v < l) l = v;
      if (v > h) h = v;
    }
    low[c] = l;
    high[c] = h;
    if (l < lo) lo = l;
    if (h > hi) hi = h;
  }
  return { low, high, lo, hi };
}

// Where each column holds one row, the rows joined by a line. Else each
// column is filled from its least to its greatest value, reaching to the
// previous column's range so that the trace stays joined: the same picture
// as a line through every row (each column a little wider than its share
// of the plot, as a line of 1.3 pixels is). A NaN leaves a gap.
function drawLine(ctx, values, start, end, { low, high }, plot, y, colour) {
  const n = low.length, step = plot.width / n;
  if (n < end - start) {
    const spans = [];
    for (let c = 0; c < n; ++c) {
      if (!(low[c] <= high[c])) continue;
      let top = high[c], bottom = low[c];
      if (c > 0 && low[c - 1] <= high[c - 1]) {
        top = Math.max(top, low[c - 1]);
        bottom = Math.min(bottom, high[c - 1]);
      }
      const y0 = y(top), y1 = y(bottom);
      spans.push(plot.left + c * step - 0.5, y0 - 0.65, plot.left + (c + 1) * step + 0.5, y1 + 0.65);
    }
    fillSpans(ctx, spans, plot, colour);
    return;
  }
  ctx.strokeStyle = colour;
  ctx.lineWidth = 1.3;
  ctx.beginPath();
  let drawing = false;
  for (let c = 0; c < n; ++c) {
    if (!(low[c] <= high[c])) { drawing = false; continue; }
    const x = plot.left + step * (c + 0.5);
    if (drawing) ctx.lineTo(x, y(low[c])); else ctx.moveTo(x, y(low[c]));
    drawing = true;
  }
  ctx.stroke();
}

// The rectangles [x0, y0, x1, y1, ...] (CSS pixels) filled in `colour`, as
// fillRect would fill them one after another, each pixel covered in the
// proportion of its area each rectangle covers; but rasterised here into
// one image, drawn at once: a thousand small antialiased rectangles are
// many times dearer for the canvas to rasterise than one image of the plot.
// The rectangles come in rising x, a few pixels wide and many high: each
// pixel column is covered by a few of them, and between their first and
// last rows (and the rows next to those) a column's cover is the same from
// row to row, so each such run of rows is worked out once and filled.
let scratch = null, image = null, bounds = null;
const active = { r0: new Int32Array(64), r1: new Int32Array(64), cx: new Float64Array(64), top: new Float64Array(64),
                 bottom: new Float64Array(64), rows: new Int32Array(256) };
function fillSpans(ctx, spans, plot, colour) {
  const ratio = window.devicePixelRatio || 1;
  const left = Math.floor(plot.left * ratio) - 2, top = Math.floor(plot.top * ratio) - 2;
  const w = Math.ceil((plot.left + plot.width) * ratio) + 2 - left, h = Math.ceil((plot.top + plot.height) * ratio) + 2 - top;
  if (!image || image.width !== w || image.height !== h) image = new ImageData(w, h);
  // Each rectangle in device pixels of the image: its columns [x0, x1), its
  // first and last rows, and the shares of those two rows it covers (one
  // row: the difference).
  const m = spans.length / 4;
  if (!bounds || bounds.length < 6 * m) bounds = new Float64Array(6 * m);
  let count = 0, first = h, last = -1;
  for (let k = 0; k < spans.length; k += 4) {
    const x0 = Math.max(0, spans[k] * ratio - left), x1 = Math.min(w, spans[k + 2] * ratio - left);
    const y0 = Math.max(0, spans[k + 1] * ratio - top), y1 = Math.min(h, spans[k + 3] * ratio - top);
    if (!(x0 < x1 && y0 < y1)) continue;
    const r0 = Math.floor(y0), r1 = Math.ceil(y1) - 1, at = 6 * count++;
    bounds[at] = x0; bounds[at + 1] = x1; bounds[at + 2] = r0; bounds[at + 3] = r1;
    bounds[at + 4] = r0 === r1 ? y1 - y0 : r0 + 1 - y0; bounds[at + 5] = y1 - r1;
    first = Math.min(first, r0);
    last = Math.max(last, r1);
  }
  if (first > last) return;
  const pixels = new Uint32Array(image.data.buffer);
  pixels.fill(0, first * w, (last + 1) * w);
  const rgb = parseInt(colour.slice(1), 16);
  // Little-endian words: red in the lowest byte.
  const base = ((rgb >> 16) & 255) | (rgb & 0xff00) | ((rgb & 255) << 16);
  const { r0, r1, cx, top: share0, bottom: share1, rows } = active;
  for (let px = 0, from = 0; px < w; ++px) {
    while (from < count && bounds[6 * from + 1] <= px) ++from;
    // The rectangles over this column, and the rows where its cover may
    // change: each one's first and last row and the rows after them.
    let n = 0, breaks = 0;
    for (let k = from; k < count && bounds[6 * k] < px + 1 && n < 64; ++k) {
      const at = 6 * k;
      if (bounds[at + 1] <= px) continue;
      cx[n] = Math.min(px + 1, bounds[at + 1]) - Math.max(px, bounds[at]);
      r0[n] = bounds[at + 2]; r1[n] = bounds[at + 3]; share0[n] = bounds[at + 4]; share1[n] = bounds[at + 5];
      rows[breaks++] = r0[n]; rows[breaks++] = r0[n] + 1; rows[breaks++] = r1[n]; rows[breaks++] = r1[n] + 1;
      ++n;
    }
    if (!n) continue;
    for (let i = 1; i < breaks; ++i) {
      const v = rows[i];
      let j = i - 1;
      for (; j >= 0 && rows[j] > v; --j) rows[j + 1] = rows[j];
      rows[j + 1] = v;
    }
    for (let b = 0; b + 1 < breaks; ++b) {
      const s = rows[b], e = rows[b + 1];
      if (s === e) continue;
      // The share left uncovered, rectangle after rectangle, at row s (the
      // same down to row e - 1).
      let clear = 1;
      for (let j = 0; j < n; ++j) {
        if (s < r0[j] || s > r1[j]) continue;
        clear *= 1 - cx[j] * (s === r0[j] ? share0[j] : s === r1[j] ? share1[j] : 1);
      }
      if (clear === 1) continue;
      const word = base | (((1 - clear) * 255 + 0.5) << 24);
      for (let py = s; py < e; ++py) pixels[py * w + px] = word;
    }
  }
  if (!scratch || scratch.width < w || scratch.height < h)
    scratch = new OffscreenCanvas(Math.max(w, scratch?.width ?? 0), Math.max(h, scratch?.height ?? 0));
  scratch.getContext("2d").putImageData(image, 0, 0, 0, first, w, last + 1 - first);
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.drawImage(scratch, 0, first, w, last + 1 - first, left, top + first, w, last + 1 - first);
  ctx.restore();
}

// curves: [{points: Float64Array of (bars, gain) pairs, bars rising, colour,
// name, short, marks: [[bars, name], ...]}].
export function drawResponse(canvas, curves) {
  const { ctx, width, height } = prepare(canvas);
  const top = legend(ctx, curves, 56, width - 12) + 6;
  if (!curves.length || curves.some((c) => c.points.length < 4)) return null;
  const first = Math.min(...curves.map((c) => c.points[0]));
  const last = Math.max(...curves.map((c) => c.points[c.points.length - 2]));
  let peak = 1;
  for (const { points } of curves) for (let i = 1; i < points.length; i += 2) peak = Math.max(peak, points[i]);
  // The marks' gains go in a box at the top right, above the curves: the
  // gain axis reaches high enough for the box to sit over the peak.
  const notes = [];
  for (const { points, colour, marks } of curves)
    for (const [bars, name] of marks) {
      let at = 0;
      while (at + 2 < points.length && points[at] < bars) at += 2;
      notes.push({ text: `${name} ${bars}: gain ${points[at + 1].toFixed(2)}`, colour, bars, gain: points[at + 1] });
    }
  const boxHeight = 15 * notes.length + 6, plotHeight = Math.max(10, height - top - 40);
  const topGain = peak / (1 - Math.min(0.6, (boxHeight + 12) / plotHeight));
  const lo = Math.log10(first), hi = Math.log10(last);
  const { plot, y } = valueAxis(ctx, width, height, top, 0, topGain);
  const x = (bars) => plot.left + (plot.width * (Math.log10(bars) - lo)) / (hi - lo || 1);
  // Cycle lengths: of the module's 1, 2 and 5 times each power of ten,
  // the powers first, then 5 and 2 times them, each kept only where its
  // label has room.
  const decades = chosen(module.kv_decade_ticks(first, last));
  const candidates = [1, 5, 2].flatMap((m) => decades.filter((t) => +t.label[0] === m));
  const placed = [];
  ctx.textAlign = "center";
  ctx.fillStyle = ink.text;
  for (const { at: b, label: text } of candidates) {
    const half = textWidth(ctx, text) / 2, at = x(b);
    if (at - half < plot.left - 10 || at + half > plot.left + plot.width + 10) continue;
    if (placed.some(([p, h]) => Math.abs(p - at) < h + half + gap)) continue;
    placed.push([at, half]);
    ctx.fillText(text, at, plot.top + plot.height + 15);
  }
  axisTitles(ctx, plot, width, height, "cycle length (bars)", "gain");

  ctx.save();
  ctx.beginPath(); ctx.rect(plot.left, plot.top, plot.width, plot.height); ctx.clip();
  // Each curve through its points, but for those less than a third of a
  // pixel across from the last one drawn (the long cycles crowd on the log
  // axis, where the curve is smooth): the same line, with a fraction of the
  // segments for the canvas to rasterise.
  const near = 1 / (3 * (window.devicePixelRatio || 1));
  for (const { points, colour } of curves) {
    ctx.strokeStyle = colour; ctx.lineWidth = 1.8;
    ctx.beginPath();
    let drawn = x(points[0]);
    ctx.moveTo(drawn, y(points[1]));
    for (let i = 2; i < points.length; i += 2) {
      const at = x(points[i]);
      if (at - drawn < near && i + 2 < points.length) continue;
      ctx.lineTo(at, y(points[i + 1]));
      drawn = at;
    }
    ctx.stroke();
  }
  for (const { bars, gain, colour } of notes) {
    ctx.strokeStyle = colour; ctx.lineWidth = 1; ctx.setLineDash([4, 3]);
    ctx.beginPath(); ctx.moveTo(x(bars), plot.top); ctx.lineTo(x(bars), plot.top + plot.height); ctx.stroke();
    ctx.setLineDash([]);
    ctx.fillStyle = colour;
    ctx.beginPath(); ctx.arc(x(bars), y(gain), 3.5, 0, 2 * Math.PI); ctx.fill();
  }
  ctx.restore();

  ctx.font = `11px ${font}`;
  const boxWidth = Math.max(...notes.map((n) => textWidth(ctx, n.text))) + 12;
  const bx = Math.max(plot.left + 4, plot.left + plot.width - boxWidth - 4), by = plot.top + 4;
  ctx.fillStyle = "rgba(255, 255, 255, 0.9)";
  ctx.fillRect(bx, by, boxWidth, boxHeight);
  ctx.textAlign = "left";
  notes.forEach((n, i) => { ctx.fillStyle = n.colour; ctx.fillText(n.text, bx + 6, by + 15 + 15 * i); });

  ctx.strokeStyle = ink.frame; ctx.lineWidth = 1;
  ctx.strokeRect(plot.left, plot.top, plot.width, plot.height);
  return { peak };
}
