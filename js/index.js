// Kestravane's filters in WebAssembly: the module's HighPass and Kestravane
// exports and the series library, compiled from their C and C++ sources with
// the same floating-point discipline, so that every value is the native
// library's, bit for bit (a NaN is NaN; its sign and payload are not fixed).
//
// The WebAssembly comes in two builds, chosen by load(): with SIMD128, whose
// vector lanes run many series at once, and without, for engines that lack
// it. This file only arranges calls: it checks the settings, copies values
// into the module's memory (rounding them once to float32), calls the exports
// and copies the results out. The module's memory grows as a call needs it,
// which replaces its ArrayBuffer, so views of it are made again after every
// call into the module.

import { instantiate } from "./instantiate.js";

const INT32_MAX = 2147483647;
const FLOAT32_MAX = 3.4028234663852886e38;

// A module that validates only where the engine has SIMD128: one function
// returning v128.const 0.
const SIMD128_PROBE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // magic, version
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,        // type: () -> v128
  0x03, 0x02, 0x01, 0x00,                          // one function of that type
  0x0a, 0x16, 0x01, 0x14, 0x00, 0xfd, 0x0c,        // its body: v128.const
  ...new Array(16).fill(0), 0x0b,                  // 16 zero bytes, end
]);

let engine = null;
let loading = null;
let loadedSimd = null;

function fileName(simd) {
  return simd ? "kestravane_simd128.wasm" : "kestravane.wasm";
}

// The package's .wasm files, fetched from beside this file. Each URL is
// written out in full, as bundlers find the files they must copy by this
// pattern. (Node's entry, node.js, reads them from the disk instead.)
function fetchBeside(name) {
  return fetch(name === "kestravane_simd128.wasm"
    ? new URL("./kestravane_simd128.wasm", import.meta.url)
    : new URL("./kestravane.wasm", import.meta.url));
}

async function instantiateBuild(simd, locate) {
  const exports = await instantiate((locate ?? fetchBeside)(fileName(simd)));
  return {
    exports,
    simd,
    highPassStreamSize: exports.kestravane_high_pass_stream_size(),
    oscillatorStreamSize: exports.kestravane_oscillator_stream_size(),
    lanes: exports.kestravane_lanes(),
  };
}

/**
 * Loads the WebAssembly once; later calls return the same promise. Options:
 * `simd` (true, false, or undefined to use SIMD128 where the engine has it),
 * `wasm` (a function from a file name to its bytes, a Response or a compiled
 * WebAssembly.Module, or a promise of one: for hosts that serve the package's
 * .wasm files from elsewhere). Resolves to `{ simd }`, the build in use.
 */
export function load(options = {}) {
  const simd = options.simd ?? WebAssembly.validate(SIMD128_PROBE);
  if (loading) {
    if (options.simd !== undefined && options.simd !== loadedSimd) {
      throw new Error(`kestravane: already loaded ${loadedSimd ? "with" : "without"} SIMD128`);
    }
    return loading;
  }
  loadedSimd = simd;
  loading = instantiateBuild(simd, options.wasm).then(
    (loaded) => {
      engine = loaded;
      return { simd };
    },
    (error) => {
      loading = null;
      throw error;
    });
  return loading;
}

function loaded() {
  if (!engine) throw new Error("kestravane: call and await load() before using the filters");
  return engine;
}

// ---- settings ------------------------------------------------------------

function describe(value) {
  if (value === null || value === undefined) return String(value);
  if (typeof value === "string") return `the string '${value}'`;
  if (typeof value === "object") return Array.isArray(value) ? "an array" : `an object (${Object.prototype.toString.call(value)})`;
  return `a ${typeof value} (${String(value)})`;
}

// An argument's name in a message: "values", or "series[3]" for an item of
// an array (index given). Names are made only for errors, as a call over
// thousands of series would otherwise make thousands of strings.
function named(name, index) {
  return index === undefined ? name : `${name}[${index}]`;
}

function positiveInt32(value, name, index) {
  if (typeof value === "number") {
    if (Number.isInteger(value) && value >= 1 && value <= INT32_MAX) return value;
    throw new RangeError(`${named(name, index)} must be a positive integer of at most ${INT32_MAX}, not '${value}'`);
  }
  throw new TypeError(`${named(name, index)} must be a positive integer of at most ${INT32_MAX}, not ${describe(value)}`);
}

function checkLongPeriod(shortPeriod, ratio) {
  if (shortPeriod * ratio > INT32_MAX) {
    const product = BigInt(shortPeriod) * BigInt(ratio);
    throw new RangeError(`the long period ${shortPeriod} x ${ratio} = ${product} is above ${INT32_MAX}`);
  }
}

// A setting or an array of settings: [values, isArray].
function oneOrMany(value, name) {
  if (!Array.isArray(value)) return [[positiveInt32(value, name)], false];
  if (value.length === 0) throw new RangeError(`${name} is an empty array of settings`);
  return [value.map((v, i) => positiveInt32(v, name, i)), true];
}

// The oscillator's settings, [shortPeriods, ratios, isSweep]: a number beside
// an array is used for every item of it; two arrays are taken pairwise.
function oscillatorSettings(shortPeriod, ratio) {
  let [shorts, shortSweep] = oneOrMany(shortPeriod, "shortPeriod");
  let [ratios, ratioSweep] = oneOrMany(ratio, "ratio");
  if (shortSweep && ratioSweep && shorts.length !== ratios.length) {
    throw new RangeError(`shortPeriod and ratio are arrays of different lengths (${shorts.length} and ${ratios.length})`);
  }
  if (shortSweep && !ratioSweep) ratios = shorts.map(() => ratios[0]);
  if (ratioSweep && !shortSweep) shorts = ratios.map(() => shorts[0]);
  shorts.forEach((s, i) => checkLongPeriod(s, ratios[i]));
  return [shorts, ratios, shortSweep || ratioSweep];
}

// One setting per series: a number for all of them or an array of as many.
function perSeries(value, name, count) {
  if (!Array.isArray(value)) {
    const setting = positiveInt32(value, name);
    return new Array(count).fill(setting);
  }
  if (value.length !== count) {
    throw new RangeError(`${name} has ${value.length} settings for ${count} series`);
  }
  return value.map((v, i) => positiveInt32(v, name, i));
}

// Whether every NaN is left out ("skip"), or only the leading ones
// ("propagate", the default).
function skipsEveryNaN(options) {
  const missing = options?.missing ?? "propagate";
  if (missing === "propagate") return false;
  if (missing === "skip") return true;
  const text = typeof missing === "string" ? `'${missing}'` : describe(missing);
  throw new (typeof missing === "string" ? RangeError : TypeError)(`missing must be 'propagate' or 'skip', not ${text}`);
}

// ---- values --------------------------------------------------------------

function checkValues(values, name, index) {
  if (values instanceof Float32Array) return values;
  if (ArrayBuffer.isView(values) && !(values instanceof DataView) &&
      !(values instanceof BigInt64Array) && !(values instanceof BigUint64Array)) {
    return values;
  }
  if (Array.isArray(values)) {
    for (let i = 0; i < values.length; ++i) {
      if (typeof values[i] !== "number") throw new TypeError(`${named(name, index)}[${i}] must be a number, not ${describe(values[i])}`);
    }
    return values;
  }
  throw new TypeError(`${named(name, index)} must be a Float32Array, a Float64Array, another typed array of numbers or an array of numbers, not ${describe(values)}`);
}

// Every value of a Float32Array is one; other numbers are rounded once to
// the nearest float32 (as the module computes in single precision), and a
// finite one beyond float32's range, which would become an infinity, is
// refused with its position.
function checkRange(values, name, index) {
  if (values instanceof Float32Array || !(values instanceof Float64Array || Array.isArray(values))) return;
  for (let i = 0; i < values.length; ++i) {
    const v = values[i];
    if (v > FLOAT32_MAX || v < -FLOAT32_MAX) {
      if (Number.isFinite(v) && !Number.isFinite(Math.fround(v))) {
        throw new RangeError(`${named(name, index)}[${i}] = ${v} is finite but beyond float32's range (largest ${FLOAT32_MAX})`);
      }
    }
  }
}

function checkLength(n, name, index) {
  if (n > INT32_MAX) throw new RangeError(`${named(name, index)} has ${n} values; the module takes at most ${INT32_MAX}`);
}

function checkOut(out, n, name, index) {
  if (!(out instanceof Float32Array)) throw new TypeError(`${named(name, index)} must be a Float32Array, not ${describe(out)}`);
  if (out.length !== n) throw new RangeError(`${named(name, index)} must have the result's length ${n}, not ${out.length}`);
  return out;
}

// Buffers in the module's memory, freed together.
class Allocation {
  constructor(exports) {
    this.exports = exports;
    this.addresses = [];
  }

  bytes(size) {
    if (size > 0xffffffff) throw new RangeError(`kestravane: ${size} bytes do not fit in the module's memory`);
    const address = this.exports.malloc(Math.max(size, 1));
    if (address === 0) throw new RangeError(`kestravane: the module could not allocate ${size} bytes`);
    this.addresses.push(address);
    return address;
  }

  free() {
    for (const address of this.addresses) this.exports.free(address);
    this.addresses = [];
  }
}

function floats(exports, address, count) {
  return new Float32Array(exports.memory.buffer, address, count);
}

// The index of the first value that is not NaN (n if there is none).
function firstNumber(view) {
  let i = 0;
  while (i < view.length && view[i] !== view[i]) ++i;
  return i;
}

function checked(values, name, index) {
  values = checkValues(values, name, index);
  checkLength(values.length, name, index);
  checkRange(values, name, index);
  return values;
}

// A series of n values (or a block of one) copied into the module's memory
// at `view`, and where the filter runs: `count` values from index `first`.
// Leading NaNs are left out (first is the first number's index), unless the
// block follows one where the filter has started (`leading` false); with
// skipEveryNaN all NaNs are, and the numbers are packed from index 0 in
// their order (packed is true).
function place(view, values, skipEveryNaN, leading = true) {
  view.set(values);
  const n = view.length;
  const first = leading ? firstNumber(view) : 0;
  if (!skipEveryNaN) return { first, count: n - first, packed: false };
  let count = 0;
  for (let i = first; i < n; ++i) {
    const v = view[i];
    if (v === v) view[count++] = v;
  }
  return { first: 0, count, packed: true };
}

// The result, into `out` or a new array, from `view`, whose values from
// place.first on are the filter's outputs: NaN where the filter did not run,
// and a packed series' outputs back in its numbers' places. (`out` may be
// `values` itself: each place is read before it is written.)
function result(view, values, placed, out) {
  if (!placed.packed) {
    if (out) out.set(view);
    else out = view.slice();
    return placed.first > 0 ? out.fill(NaN, 0, placed.first) : out;
  }
  out ??= new Float32Array(view.length);
  for (let i = 0, j = 0; i < view.length; ++i) {
    const v = values[i];
    out[i] = v === v ? view[j++] : NaN;
  }
  return out;
}

// The argument arrays of a many-function for up to `capacity` jobs, in the
// module's memory: inputs, each setting, counts and outputs, one int32 column
// each. A table is filled anew for every call, so one serves a whole batch
// loop.
class JobTable {
  constructor(allocation, capacity, settings) {
    this.capacity = capacity;
    this.columns = 3 + settings;
    this.address = allocation.bytes(4 * capacity * this.columns);
  }

  // Runs the jobs: each reads one series (several jobs may share one) and
  // writes its own result; every array is in the module's memory.
  // `settings` are the per-job setting arrays.
  run(exports, many, inputs, settings, counts, outputs) {
    const columns = [inputs, ...settings, counts, outputs];
    const table = new Int32Array(exports.memory.buffer, this.address, this.capacity * this.columns);
    columns.forEach((column, i) => table.set(column, this.capacity * i));
    const at = columns.map((_, i) => this.address + 4 * this.capacity * i);
    const status = many(inputs.length, ...at, 1);
    if (status === 2) throw new RangeError("kestravane: the series library could not allocate its bookkeeping");
    if (status !== 0) throw new Error(`kestravane: the series library refused the jobs (status ${status})`);
  }
}

// Whether two views share bytes (a view and itself do, in place).
function sharesBytes(a, b) {
  return ArrayBuffer.isView(a) && a.buffer === b.buffer &&
    a.byteOffset < b.byteOffset + b.byteLength && b.byteOffset < a.byteOffset + a.byteLength;
}

// How many of the sorted numbers are below x.
function countBelow(sorted, x) {
  let low = 0, high = sorted.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (sorted[middle] < x) low = middle + 1;
    else high = middle;
  }
  return low;
}

// Inputs that an output overlaps other than as the very same array are
// copied first, as results are written into outputs while later inputs
// are still to be read. The outputs' byte ranges are sorted by start and by
// end within each buffer: the outputs that overlap a nonempty input are
// those that start before its end less those that end at or before its
// start (each of which starts before its end too), two binary searches, so
// that thousands of series cost no more than a sort.
function apart(inputs, outs) {
  if (!outs) return inputs;
  // Only outputs in a buffer that holds an input can overlap one; usually
  // there are none.
  const inputBuffers = new Set();
  for (const v of inputs) if (ArrayBuffer.isView(v) && v.byteLength > 0) inputBuffers.add(v.buffer);
  const ranges = new Map();  // buffer -> the outputs' starts and ends in it
  for (const o of outs) {
    if (!inputBuffers.has(o.buffer)) continue;
    let range = ranges.get(o.buffer);
    if (!range) ranges.set(o.buffer, range = { starts: [], ends: [] });
    range.starts.push(o.byteOffset);
    range.ends.push(o.byteOffset + o.byteLength);
  }
  if (ranges.size === 0) return inputs;
  for (const { starts, ends } of ranges.values()) {
    starts.sort((a, b) => a - b);
    ends.sort((a, b) => a - b);
  }
  return inputs.map((v, i) => {
    const range = ArrayBuffer.isView(v) && v.byteLength > 0 ? ranges.get(v.buffer) : undefined;
    if (!range) return v;
    const start = v.byteOffset, end = start + v.byteLength;
    const overlapping = countBelow(range.starts, end) - countBelow(range.ends, start + 1) - (outs[i] === v ? 1 : 0);
    return overlapping > 0 ? v.slice() : v;
  });
}

function checkOuts(outs, count, lengths) {
  if (outs === undefined) return undefined;
  if (!Array.isArray(outs) || outs.length !== count) {
    throw new TypeError(`out must be an array of ${count} Float32Arrays, not ${describe(outs)}`);
  }
  return outs.map((o, i) => checkOut(o, lengths[i], "out", i));
}

// The high-pass filter of one series through a stream in the module's
// memory, BLOCK_VALUES values at a time, each copied in, filtered in place
// and copied out while it is still in the processor's L2 cache, so that the
// copies do not stream the whole series through main memory twice more. The
// stream's steps are the filter's own, so the bits are HighPass's however
// the series is cut. `values` is a typed array, and `out` (if given) is
// values itself or shares no memory with it: block b of the result is
// written after block b of the values is read, and before any later block.
const BLOCK_VALUES = 1 << 15;

function highPassInBlocks(values, period, skip, out) {
  const { exports, highPassStreamSize } = engine;
  const n = values.length;
  out ??= new Float32Array(n);
  const allocation = new Allocation(exports);
  try {
    const stream = allocation.bytes(highPassStreamSize);
    const size = Math.min(n, BLOCK_VALUES);
    const buffer = allocation.bytes(4 * size);
    exports.kestravane_high_pass_start(stream, period);
    let leading = true;
    for (let start = 0; start < n; start += size) {
      const end = Math.min(start + size, n);
      const block = values.subarray(start, end);
      const placed = place(floats(exports, buffer, end - start), block, skip, leading);
      const at = buffer + 4 * placed.first;
      exports.kestravane_high_pass_extend(stream, at, placed.count, at);
      leading &&= placed.count === 0;
      result(floats(exports, buffer, end - start), block, placed, out.subarray(start, end));
    }
    return out;
  } finally {
    allocation.free();
  }
}

// One series, several settings (a sweep) or one.
function filterOne(values, settings, sweep, options, single, many) {
  const { exports } = loaded();
  const skip = skipsEveryNaN(options);
  values = checked(values, "values");
  const n = values.length;
  if (single === "HighPass" && !sweep) {
    const out = options?.out;
    if (out !== undefined) checkOut(out, n, "out");
    // An array of numbers is rounded to float32 once, as the copy into the
    // module would round it, so that blocks can be cut from it.
    if (!ArrayBuffer.isView(values)) values = new Float32Array(values);
    else if (out !== undefined && out !== values && sharesBytes(values, out)) values = values.slice();
    return highPassInBlocks(values, settings[0][0], skip, out);
  }
  const allocation = new Allocation(exports);
  try {
    const input = allocation.bytes(4 * n);
    const placed = place(floats(exports, input, n), values, skip);
    const { first, count } = placed;
    const k = settings[0].length;
    const out = options?.out;
    const outs = sweep ? checkOuts(out, k, new Array(k).fill(n)) ?? new Array(k).fill(undefined)
                       : [out === undefined ? undefined : checkOut(out, n, "out")];
    // Each result reads the NaNs' places from values as it is written: an
    // out sharing values' memory is copied first, but for a single result
    // written in place.
    if (outs.some((o) => o !== undefined && sharesBytes(values, o) && !(k === 1 && o === values)))
      values = values.slice();
    const output = allocation.bytes(4 * n * k);
    if (k === 1) {
      exports[single](input + 4 * first, ...settings.map((s) => s[0]), count, output + 4 * first);
    } else {
      const outputs = settings[0].map((_, j) => output + 4 * (n * j + first));
      new JobTable(allocation, k, settings.length).run(exports, exports[many], new Array(k).fill(input + 4 * first),
                                                       settings, new Array(k).fill(count), outputs);
    }
    const results = outs.map((out, j) => result(floats(exports, output + 4 * n * j, n), values, placed, out));
    return sweep ? results : results[0];
  } finally {
    allocation.free();
  }
}

// Several series, one setting each. The series library runs `lanes` series
// side by side, so the series go through the module in batches of whole lane
// groups of consecutive series: as many groups as fit in BATCH_VALUES values,
// and at least one. Every batch is copied into the same scratch region of
// the module's memory, filtered there in place and copied out, so that a
// batch's values stay in the processor's L2 cache from the copy in, through
// the filter, to the copy out, and the memory needed is one batch's, however
// many series there are. (A job's bits do not depend on the jobs beside it.)
// Every argument is checked before anything is computed.
const BATCH_VALUES = 1 << 17;

// The batches, as [start, end, values]: series start to end - 1 and their
// number of values, from the series' lengths.
function batches(lengths, lanes) {
  const list = [];
  for (let start = 0, end = 0; start < lengths.length; start = end) {
    let values = 0;
    for (;;) {
      const groupEnd = Math.min(end + lanes, lengths.length);
      let groupValues = 0;
      for (let j = end; j < groupEnd; ++j) groupValues += lengths[j];
      if (end > start && values + groupValues > BATCH_VALUES) break;
      values += groupValues;
      end = groupEnd;
      if (end === lengths.length) break;
    }
    list.push([start, end, values]);
  }
  return list;
}

function filterMany(series, settings, options, many) {
  const { exports, lanes } = loaded();
  const skip = skipsEveryNaN(options);
  let inputs = series.map((values, i) => checked(values, "series", i));
  const lengths = inputs.map((v) => v.length);
  const outs = checkOuts(options?.out, series.length, lengths);
  inputs = apart(inputs, outs);
  const results = new Array(series.length);
  const plan = batches(lengths, lanes);
  const allocation = new Allocation(exports);
  try {
    const largest = (measure) => plan.reduce((most, batch) => Math.max(most, measure(batch)), 0);
    const scratch = allocation.bytes(4 * largest(([, , values]) => values));
    const table = new JobTable(allocation, largest(([start, end]) => end - start), settings.length);
    for (const [start, end] of plan) {
      const starts = [], counts = [], placed = [];
      for (let at = scratch, j = start; j < end; at += 4 * lengths[j++]) {
        const p = place(floats(exports, at, lengths[j]), inputs[j], skip);
        placed.push(p);
        starts.push(at + 4 * p.first);
        counts.push(p.count);
      }
      table.run(exports, exports[many], starts, settings.map((s) => s.slice(start, end)), counts, starts);
      // The views are made after the call, which may have grown the memory.
      for (let at = scratch, j = start; j < end; at += 4 * lengths[j++]) {
        results[j] = result(floats(exports, at, lengths[j]), inputs[j], placed[j - start], outs?.[j]);
      }
    }
  } finally {
    allocation.free();
  }
  return results;
}

function checkSeries(series) {
  if (!Array.isArray(series)) throw new TypeError(`series must be an array of series, not ${describe(series)}`);
}

// ---- the filters ---------------------------------------------------------

/**
 * The two-pole high-pass filter of `values`, bit for bit what HighPass gives.
 * `period` is an integer from 1 to 2147483647, or an array of them (a sweep:
 * an array of results). Options: `out` (a Float32Array of the result's
 * length, or an array of them for a sweep), `missing`. Leading NaNs are
 * always left out: NaN in the result, and the filter starts at the first
 * number. A later NaN is fed to the filter with missing "propagate" (the
 * default); "skip" leaves every NaN out, the filter running over the numbers
 * alone, and the NaNs keep their places in the result.
 */
export function highPass(values, period, options) {
  const [periods, sweep] = oneOrMany(period, "period");
  return filterOne(values, [periods], sweep, options, "HighPass", "kestravane_high_pass_many");
}

/** The band oscillator of `values`, bit for bit what Kestravane gives. */
export function oscillator(values, shortPeriod, ratio, options) {
  const [shorts, ratios, sweep] = oscillatorSettings(shortPeriod, ratio);
  return filterOne(values, [shorts, ratios], sweep, options, "kestravane_oscillator_series",
                   "kestravane_oscillator_many");
}

/** The high-pass filter of each series, in the series library's vector lanes. */
export function highPassMany(series, period, options) {
  checkSeries(series);
  const periods = perSeries(period, "period", series.length);
  return filterMany(series, [periods], options, "kestravane_high_pass_many");
}

/** The band oscillator of each series, in the series library's vector lanes. */
export function oscillatorMany(series, shortPeriod, ratio, options) {
  checkSeries(series);
  const shorts = perSeries(shortPeriod, "shortPeriod", series.length);
  const ratios = perSeries(ratio, "ratio", series.length);
  shorts.forEach((s, i) => checkLongPeriod(s, ratios[i]));
  return filterMany(series, [shorts, ratios], options, "kestravane_oscillator_many");
}

// ---- streams -------------------------------------------------------------

// A stream's state lives in the module's memory; dispose() frees it, and so
// does the registry once a stream is collected without it.
const states = new FinalizationRegistry((address) => engine?.exports.free(address));

function scalarValue(value) {
  if (typeof value !== "number") throw new TypeError(`value must be a number, not ${describe(value)}`);
  const rounded = Math.fround(value);
  if (Number.isFinite(value) && !Number.isFinite(rounded)) {
    throw new RangeError(`value = ${value} is finite but beyond float32's range (largest ${FLOAT32_MAX})`);
  }
  return rounded;
}

// The stream's settings, read-only: a clone is started with them.
function settle(stream, settings) {
  for (const [name, value] of Object.entries(settings)) {
    Object.defineProperty(stream, name, { value, enumerable: true });
  }
}

class Stream {
  #address;
  #bars = 0;
  #size;
  #next;
  #extend;

  // size: the state's bytes; next, extend: the filter's exports.
  constructor(size, next, extend) {
    const { exports } = loaded();
    this.#size = size;
    this.#next = next;
    this.#extend = extend;
    this.#address = exports.malloc(size);
    if (this.#address === 0) throw new RangeError("kestravane: the module could not allocate a stream");
    states.register(this, this.#address, this);
  }

  get _address() {
    if (this.#address === 0) throw new Error(`kestravane: the ${this.constructor.name} is disposed`);
    return this.#address;
  }

  /** Values the filter has taken: leading NaNs, which it skips, are not counted. */
  get bars() {
    return this.#bars;
  }

  /**
   * The filter's output at the new bar, a float32 value as a number. NaNs
   * before the first number are skipped, as the array functions skip them:
   * they give NaN and the filter starts at the first number.
   */
  next(value) {
    const address = this._address;
    const x = scalarValue(value);
    if (this.#bars === 0 && x !== x) return NaN;
    ++this.#bars;
    return this.#next(address, x);
  }

  /** The outputs at each of `values` in turn, as a Float32Array. */
  extend(values) {
    const address = this._address;
    const { exports } = engine;
    const allocation = new Allocation(exports);
    try {
      values = checked(values, "values");
      const n = values.length;
      const buffer = allocation.bytes(4 * n);
      const view = floats(exports, buffer, n);
      view.set(values);
      const first = this.#bars === 0 ? firstNumber(view) : 0;
      this.#extend(address, buffer + 4 * first, n - first, buffer + 4 * first);
      this.#bars += n - first;
      return result(floats(exports, buffer, n), values, { first, packed: false });
    } finally {
      allocation.free();
    }
  }

  /** A stream with this one's state, independent from then on. */
  clone() {
    const address = this._address;
    const copy = this._fresh();
    new Uint8Array(engine.exports.memory.buffer).copyWithin(copy.#address, address, address + this.#size);
    copy.#bars = this.#bars;
    return copy;
  }

  /** Frees the stream's state; calling it again does nothing. */
  dispose() {
    if (this.#address === 0) return;
    states.unregister(this);
    engine.exports.free(this.#address);
    this.#address = 0;
  }
}

/** HighPass one bar at a time; every value is final at once. */
export class HighPassStream extends Stream {
  constructor(period) {
    const valid = positiveInt32(period, "period");
    const { exports, highPassStreamSize } = loaded();
    super(highPassStreamSize, exports.kestravane_high_pass_next, exports.kestravane_high_pass_extend);
    settle(this, { period: valid });
    exports.kestravane_high_pass_start(this._address, valid);
  }

  _fresh() {
    return new HighPassStream(this.period);
  }

  /** Whether the values returned so far are final: always, for the high-pass filter. */
  get final() {
    return true;
  }
}

/**
 * Kestravane one bar at a time. A value is final from the filter's 100th bar
 * on; before that it is the newest bar scaled by the mean square as it
 * stands, and head() gives the first bars as they are now.
 */
export class OscillatorStream extends Stream {
  constructor(shortPeriod, ratio) {
    const validShort = positiveInt32(shortPeriod, "shortPeriod");
    const validRatio = positiveInt32(ratio, "ratio");
    checkLongPeriod(validShort, validRatio);
    const { exports, oscillatorStreamSize } = loaded();
    super(oscillatorStreamSize, exports.kestravane_oscillator_next, exports.kestravane_oscillator_extend);
    settle(this, { shortPeriod: validShort, ratio: validRatio });
    exports.kestravane_oscillator_start(this._address, validShort, validRatio);
  }

  _fresh() {
    return new OscillatorStream(this.shortPeriod, this.ratio);
  }

  /** Whether the values returned so far are final: from the filter's 100th bar on. */
  get final() {
    return this.bars >= 100;
  }

  /**
   * The export's first min(taken, 100) outputs over the values the filter
   * has taken (skipped leading NaNs are not among them), as they stand.
   */
  head() {
    const address = this._address;
    const { exports } = engine;
    const allocation = new Allocation(exports);
    try {
      const values = allocation.bytes(400);
      const n = exports.kestravane_oscillator_head(address, values);
      return floats(exports, values, n).slice();
    } finally {
      allocation.free();
    }
  }
}
