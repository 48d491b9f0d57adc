// The package's speed in Node, on one build (SIMD128 or not): the filters
// over 10^6 float32 values, and 1,000 series of 10^4 values through the
// many-functions against the single-series functions on each in turn; the
// high-pass filter also into arrays given as `out`, which spares the
// allocation of the results. `freshArray` is what a new result costs alone:
// a new Float32Array of 10^6 values filled by `set`, whose pages the system
// supplies (and zeroes) as they are first written.
//
// The machine is shared, and its speed drifts within a run, so the rows are
// timed in turn: each of 11 rounds times every row once, after 3 untimed
// rounds, and a row's figure is its median, in ns per value. Prints one JSON
// object.
//   node bench.mjs simd128|scalar
import * as k from "kestravane";

const simd = process.argv[2] === "simd128";
await k.load({ simd });

function walk(n, seed) {
  const x = new Float32Array(n);
  let v = 100, s = seed;
  for (let i = 0; i < n; ++i) {
    s = (s * 1103515245 + 12345) % 2147483648;
    x[i] = v += s / 2147483648 - 0.5;
  }
  return x;
}

const one = walk(1e6, 1);
const series = Array.from({ length: 1000 }, (_, j) => walk(1e4, j + 2));
const periods = series.map((_, j) => 10 + (j % 90));
const out = new Float32Array(one.length);
const outs = series.map((x) => new Float32Array(x.length));
const rows = {
  highPass: [() => k.highPass(one, 20), one.length],
  highPassOut: [() => k.highPass(one, 20, { out }), one.length],
  freshArray: [() => new Float32Array(one.length).set(one), one.length],
  oscillator: [() => k.oscillator(one, 10, 4), one.length],
  highPassMany: [() => k.highPassMany(series, periods), 1e7],
  highPassEach: [() => series.map((x, j) => k.highPass(x, periods[j])), 1e7],
  highPassManyOut: [() => k.highPassMany(series, periods, { out: outs }), 1e7],
  highPassEachOut: [() => series.forEach((x, j) => k.highPass(x, periods[j], { out: outs[j] })), 1e7],
  oscillatorMany: [() => k.oscillatorMany(series, 10, 4), 1e7],
  oscillatorEach: [() => series.map((x) => k.oscillator(x, 10, 4)), 1e7],
};

const times = Object.fromEntries(Object.keys(rows).map((name) => [name, []]));
for (let round = 0; round < 3 + 11; ++round) {
  for (const [name, [run, values]] of Object.entries(rows)) {
    const start = process.hrtime.bigint();
    run();
    if (round >= 3) times[name].push(Number(process.hrtime.bigint() - start) / values);
  }
}
const median = (t) => t.sort((a, b) => a - b)[t.length >> 1];
console.log(JSON.stringify({
  build: simd ? "simd128" : "scalar",
  ...Object.fromEntries(Object.entries(times).map(([name, t]) => [name, median(t)])),
}));
