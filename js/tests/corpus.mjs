// The shared corpus through the package, in Node or a browser (no Node
// modules here). The native build writes the corpus: calls of HighPass and
// Kestravane with their native outputs (format: tests/platform/corpus_format.h).
// The package refuses the calls whose settings are invalid, so the calls it
// takes are written out as a corpus of their own, with the native outputs,
// beside each way's outputs, for the native `corpus compare` to compare byte
// for byte.
const HIGH_PASS = 1;
const INT32_MAX = 2147483647;

// n floats copied from bytes[at ...] (which need not be aligned).
function floatsAt(bytes, at, n) {
  const values = new Float32Array(n);
  new Uint8Array(values.buffer).set(bytes.subarray(at, at + 4 * n));
  return values;
}

export function readCorpus(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const magic = String.fromCharCode(...bytes.subarray(0, 8));
  if (magic !== "KVCORPUS") throw new Error("not a corpus");
  const calls = [];
  let at = 12;
  for (let i = view.getUint32(8, true); i > 0; --i) {
    const call = {
      which: view.getUint32(at, true),
      first: view.getInt32(at + 4, true),
      second: view.getInt32(at + 8, true),
      count: view.getInt32(at + 12, true),
    };
    const n = view.getUint32(at + 16, true);
    at += 20;
    call.input = floatsAt(bytes, at, n);
    call.expected = floatsAt(bytes, at + 4 * n, n);
    at += 8 * n;
    calls.push(call);
  }
  return calls;
}

const valid = (p) => p >= 1 && p <= INT32_MAX;

// Whether the package takes the call's settings (it refuses the others with
// a RangeError) and its count is its length.
export function accepted(call) {
  if (call.count !== call.input.length) return false;
  if (call.which === HIGH_PASS) return valid(call.first);
  return valid(call.first) && valid(call.second) && call.first * call.second <= INT32_MAX;
}

function concat(parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.byteLength, 0));
  let at = 0;
  for (const p of parts) {
    out.set(new Uint8Array(p.buffer, p.byteOffset, p.byteLength), at);
    at += p.byteLength;
  }
  return out;
}

const u32 = (...values) => new Uint32Array(values);
const i32 = (...values) => new Int32Array(values);

export function writeCorpus(calls) {
  const parts = [new TextEncoder().encode("KVCORPUS"), u32(calls.length)];
  for (const c of calls) {
    parts.push(u32(c.which), i32(c.first, c.second, c.count), u32(c.input.length), c.input, c.expected);
  }
  return concat(parts);
}

export function writeOutputs(outputs) {
  const parts = [new TextEncoder().encode("KVOUTPUT"), u32(outputs.length)];
  for (const o of outputs) parts.push(u32(o.length), o);
  return concat(parts);
}

// Each way through the package: outputs in the calls' order.
export function ways(k) {
  const filter = (c, values, options) => c.which === HIGH_PASS
    ? k.highPass(values, c.first, options)
    : k.oscillator(values, c.first, c.second, options);
  const stream = (c) => c.which === HIGH_PASS ? new k.HighPassStream(c.first) : new k.OscillatorStream(c.first, c.second);
  // The streams' outputs, with the oscillator's first 100 as head() has them.
  const settled = (s, outputs) => {
    if (s instanceof k.OscillatorStream) outputs.set(s.head());
    s.dispose();
    return outputs;
  };
  const many = (calls) => {
    const out = new Array(calls.length);
    for (const which of [1, 2]) {
      const picked = calls.map((c, i) => [c, i]).filter(([c]) => c.which === which);
      const series = picked.map(([c]) => c.input);
      const results = which === HIGH_PASS
        ? k.highPassMany(series, picked.map(([c]) => c.first))
        : k.oscillatorMany(series, picked.map(([c]) => c.first), picked.map(([c]) => c.second));
      picked.forEach(([, i], j) => { out[i] = results[j]; });
    }
    return out;
  };
  return {
    // One call per series, as Float32Array and as Float64Array (rounded
    // once to float32, which these values already are).
    single: (calls) => calls.map((c) => filter(c, c.input)),
    float64: (calls) => calls.map((c) => filter(c, Float64Array.from(c.input), { missing: "propagate" })),
    // Every series of a filter in one call of the many-functions.
    many,
    // next() on every value.
    next: (calls) => calls.map((c) => {
      const s = stream(c);
      return settled(s, Float32Array.from(c.input, (v) => s.next(v)));
    }),
    // extend() over pieces cut at 1, 99, 100 and 3 more, the last ones from
    // a clone of the stream, which goes on where the original stopped.
    pieces: (calls) => calls.map((c) => {
      let s = stream(c);
      const n = c.input.length, outputs = new Float32Array(n);
      const cuts = [...new Set([0, 1, 99, 100, 103, Math.floor(n / 2), n].filter((v) => v <= n))]
        .sort((a, b) => a - b);
      for (let i = 1; i < cuts.length; ++i) {
        if (i === 4) {  // after 100 values or fewer
          const copy = s.clone();
          s.dispose();
          s = copy;
        }
        outputs.set(s.extend(c.input.subarray(cuts[i - 1], cuts[i])), cuts[i - 1]);
      }
      return settled(s, outputs);
    }),
  };
}
