// The package's speed in Node, on one build (SIMD128 or not): the filters
// over 10^6 float32 values, and 1,000 series of 10^4 values through the
// many-functions against the single-series functions on each in turn; the
// high-pass filter also into arrays given as `out`, which spares the
// allocation of the results (new typed arrays, zeroed by the engine). Each
// figure is the median of 9 timed runs after 3 untimed ones, in ns per value.
// Prints one JSON object.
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

function perValue(run, values) {
  for (let i = 0; i < 3; ++i) run();
  const times = [];
  for (let i = 0; i < 9; ++i) {
    const start = process.hrtime.bigint();
    run();
    times.push(Number(process.hrtime.bigint() - start));
  }
  times.sort((a, b) => a - b);
  return times[4] / values;
}

const one = walk(1e6, 1);
const series = Array.from({ length: 1000 }, (_, j) => walk(1e4, j + 2));
const periods = series.map((_, j) => 10 + (j % 90));
const out = new Float32Array(one.length);
const outs = series.map((x) => new Float32Array(x.length));
console.log(JSON.stringify({
  build: simd ? "simd128" : "scalar",
  highPass: perValue(() => k.highPass(one, 20), one.length),
  highPassOut: perValue(() => k.highPass(one, 20, { out }), one.length),
  oscillator: perValue(() => k.oscillator(one, 10, 4), one.length),
  highPassMany: perValue(() => k.highPassMany(series, periods), 1e7),
  highPassEach: perValue(() => series.map((x, j) => k.highPass(x, periods[j])), 1e7),
  highPassManyOut: perValue(() => k.highPassMany(series, periods, { out: outs }), 1e7),
  highPassEachOut: perValue(() => series.forEach((x, j) => k.highPass(x, periods[j], { out: outs[j] })), 1e7),
  oscillatorMany: perValue(() => k.oscillatorMany(series, 10, 4), 1e7),
  oscillatorEach: perValue(() => series.map((x) => k.oscillator(x, 10, 4)), 1e7),
}));
