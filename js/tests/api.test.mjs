// The package's surface in Node: the settings table's messages, its other
// errors, missing values, out, value kinds, streams' clone and dispose, and
// a series of 10^7 values.
//   environment: KESTRAVANE_SETTINGS (tests/data/settings_cases.tsv)
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { test } from "node:test";

import * as k from "kestravane";

// Where two float32 arrays first differ in their bits (a NaN is any NaN), or -1.
function firstDifference(a, b) {
  if (a.length !== b.length) return Math.min(a.length, b.length);
  const x = new Uint32Array(a.buffer, a.byteOffset, a.length), y = new Uint32Array(b.buffer, b.byteOffset, b.length);
  for (let i = 0; i < x.length; ++i) if (x[i] !== y[i] && !(a[i] !== a[i] && b[i] !== b[i])) return i;
  return -1;
}
const bits = (a) => Array.from(a, (v) => (Number.isNaN(v) ? "NaN" : new Uint32Array(Float32Array.of(v).buffer)[0]));
const walk = (n, seed = 1) => Float32Array.from({ length: n }, (_, i) => 100 + Math.sin(i * 0.37 * seed) + i * 0.01);

test("the filters need load() first, which is then idempotent", async () => {
  assert.throws(() => k.highPass([1, 2, 3], 2), /await load\(\)/);
  assert.throws(() => new k.HighPassStream(2), /await load\(\)/);
  const first = k.load();
  assert.equal(k.load(), first);
  const { simd } = await first;
  assert.equal(simd, WebAssembly.validate(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
    10, 22, 1, 20, 0, 253, 12, ...new Array(16).fill(0), 11])));
  assert.throws(() => k.load({ simd: !simd }), /already loaded/);
});

test("the Node entry and the browsers' entry export the same names", async () => {
  const require = createRequire(import.meta.url);
  const root = dirname(require.resolve("kestravane/package.json"));
  const browser = await import(join(root, "index.js"));
  assert.deepEqual(Object.keys(k).sort(), Object.keys(browser).sort());
});

// Every row of the shared table, through every function that takes the
// settings: the valid ones compute, the others throw a RangeError with the
// row's message in the package's own names.
test("the settings table, row by row", () => {
  const rows = readFileSync(process.env.KESTRAVANE_SETTINGS, "utf8").split("\n")
    .filter((line) => line && !line.startsWith("#"))
    .map((line) => {
      const [settings, message] = line.split("\t");
      const values = Object.fromEntries(settings.split(" ").map((pair) => pair.split("=")).map(([n, v]) => [n, Number(v)]));
      const text = message && message.replaceAll("{period}", "period").replaceAll("{short_period}", "shortPeriod")
        .replaceAll("{ratio}", "ratio");
      return [values, text];
    });
  assert.ok(rows.length >= 19);
  const x = walk(8);
  for (const [{ period, short_period: shortPeriod, ratio }, message] of rows) {
    const calls = period !== undefined
      ? [() => k.highPass(x, period), () => k.highPass(x, [5, period]), () => k.highPassMany([x], period),
         () => k.highPassMany([x, x], [period, 3]), () => new k.HighPassStream(period).dispose()]
      : [() => k.oscillator(x, shortPeriod, ratio), () => k.oscillator(x, [shortPeriod], [ratio]),
         () => k.oscillatorMany([x], shortPeriod, ratio), () => new k.OscillatorStream(shortPeriod, ratio).dispose()];
    for (const call of calls) {
      if (!message) {
        call();
        continue;
      }
      assert.throws(call, (e) => {
        assert.ok(e instanceof RangeError, `${e.constructor.name}: ${e.message}`);
        // In an array the setting is named with its index.
        assert.equal(e.message.replace(/\[\d\]/, ""), message);
        return true;
      }, `${JSON.stringify({ period, shortPeriod, ratio })}`);
    }
  }
});

test("wrong kinds of arguments are TypeErrors, wrong shapes RangeErrors", () => {
  const x = walk(20);
  const cases = [
    [() => k.highPass(x, "10"), TypeError, "period must be a positive integer of at most 2147483647, not the string '10'"],
    [() => k.highPass(x, 2.5), RangeError, "period must be a positive integer of at most 2147483647, not '2.5'"],
    [() => k.highPass(x, NaN), RangeError, "period must be a positive integer of at most 2147483647, not 'NaN'"],
    [() => k.highPass(x), TypeError, "period must be a positive integer of at most 2147483647, not undefined"],
    [() => k.highPass(x, []), RangeError, "period is an empty array of settings"],
    [() => k.oscillator(x, 10, [2, 3, 1e10]), RangeError, "ratio[2] must be a positive integer of at most 2147483647, not '10000000000'"],
    [() => k.oscillator(x, [1, 2], [1, 2, 3]), RangeError, "shortPeriod and ratio are arrays of different lengths (2 and 3)"],
    [() => k.highPass("1,2,3", 3), TypeError, /^values must be a Float32Array/],
    [() => k.highPass([1, "2", 3], 3), TypeError, "values[1] must be a number, not the string '2'"],
    [() => k.highPass(new BigInt64Array(3), 3), TypeError, /^values must be/],
    [() => k.highPass(Float64Array.of(1, 1e39), 3), RangeError, /^values\[1\] = 1e\+39 is finite but beyond float32's range/],
    [() => k.highPass(x, 3, { out: new Float64Array(20) }), TypeError, /^out must be a Float32Array/],
    [() => k.highPass(x, 3, { out: new Float32Array(19) }), RangeError, "out must have the result's length 20, not 19"],
    [() => k.highPass(x, [3, 4], { out: [new Float32Array(20)] }), TypeError, /^out must be an array of 2 Float32Arrays/],
    [() => k.highPass(x, 3, { missing: "zero" }), RangeError, "missing must be 'propagate' or 'skip', not 'zero'"],
    [() => k.highPass(x, 3, { missing: true }), TypeError, "missing must be 'propagate' or 'skip', not a boolean (true)"],
    [() => k.highPassMany(x, 3), TypeError, /^series must be an array of series/],
    [() => k.highPassMany([x, x], [3]), RangeError, "period has 1 settings for 2 series"],
    [() => k.oscillatorMany([x, [1, null]], 3, 2), TypeError, "series[1][1] must be a number, not null"],
    [() => new k.HighPassStream(3).next("1"), TypeError, "value must be a number, not the string '1'"],
    [() => new k.HighPassStream(3).next(-1e300), RangeError, /^value = -1e\+300 is finite but beyond float32's range/],
  ];
  for (const [call, kind, message] of cases) {
    assert.throws(call, (e) => {
      assert.ok(e instanceof kind, `${e.constructor.name}: ${e.message}`);
      if (message instanceof RegExp) assert.match(e.message, message);
      else assert.equal(e.message, message);
      return true;
    });
  }
});

test("values of every kind are rounded once to float32; empty in, empty out", () => {
  const doubles = Float64Array.from({ length: 300 }, (_, i) => 100 + Math.sin(i * 0.1) / 3);
  const floats = Float32Array.from(doubles);
  const want = bits(k.oscillator(floats, 5, 4));
  for (const values of [doubles, Array.from(doubles), Array.from(floats)]) {
    assert.deepEqual(bits(k.oscillator(values, 5, 4)), want);
  }
  const integers = Int32Array.from({ length: 50 }, (_, i) => i * i);
  assert.deepEqual(bits(k.highPass(integers, 7)), bits(k.highPass(Float32Array.from(integers), 7)));
  for (const result of [k.highPass([], 3), k.oscillator(new Float32Array(0), 3, 2), ...k.highPassMany([[]], 3)]) {
    assert.ok(result instanceof Float32Array);
    assert.equal(result.length, 0);
  }
  assert.deepEqual(k.highPassMany([], 3), []);
});

test("leading NaNs are left out; later ones are fed to the filter, or skipped when asked", () => {
  const x = walk(250);
  const y = Float32Array.of(NaN, NaN, NaN, ...x);
  const z = y.slice();  // NaNs inside too, one among the first 100 numbers
  for (const at of [40, 41, 170, 252]) z[at] = NaN;
  const numbers = z.filter((v) => !Number.isNaN(v));
  // "propagate": the high-pass result is NaN from the first inner NaN on;
  // the oscillator's normaliser is NaN, and so is all of its result.
  for (const [run, stream, nanFrom] of [[(v, o) => k.highPass(v, 12, o), () => new k.HighPassStream(12), 40],
                                        [(v, o) => k.oscillator(v, 6, 3, o), () => new k.OscillatorStream(6, 3), 0]]) {
    const leading = run(y);
    assert.deepEqual(bits(leading), ["NaN", "NaN", "NaN", ...bits(run(x))]);
    assert.deepEqual(bits(run(y, { missing: "skip" })), bits(leading));
    assert.ok(run(z).every((v, i) => Number.isNaN(v) === (i < 3 || i >= nanFrom)));
    // "skip": the numbers alone, the NaNs in their places.
    const skipped = run(z, { missing: "skip" });
    const packed = run(numbers);
    let j = 0;
    assert.deepEqual(bits(skipped), bits(Array.from(z, (v) => (Number.isNaN(v) ? NaN : packed[j++]))));

    const s = stream();
    const fed = Float32Array.from(y, (v) => s.next(v));
    assert.equal(s.bars, 250);
    assert.deepEqual(bits(fed.subarray(103)), bits(leading.subarray(103)));
    const e = stream();
    assert.deepEqual(bits(e.extend(y.subarray(0, 2))), ["NaN", "NaN"]);
    assert.equal(e.bars, 0);
    assert.deepEqual(bits(e.extend(y.subarray(2)).subarray(101)), bits(leading.subarray(103)));
    assert.equal(e.bars, 250);
  }
  for (const missing of ["propagate", "skip"]) {
    const many = k.highPassMany([z, x, y], 12, { missing });
    assert.deepEqual(many.map(bits), [z, x, y].map((v) => bits(k.highPass(v, 12, { missing }))));
    const out = z.slice();
    k.oscillatorMany([out], 6, 3, { missing, out: [out] });
    assert.deepEqual(bits(out), bits(k.oscillator(z, 6, 3, { missing })));
  }
  assert.ok(k.highPass([NaN, NaN], 3, { missing: "skip" }).every(Number.isNaN));
});

// A long series goes through the module a part at a time: leading NaNs over
// more than a part, and NaNs around the parts' edges (at multiples of 2^12
// to 2^16), must give what the series library gives for the series whole.
test("a long series with NaNs far in and around powers of two: the series library's result", () => {
  const n = 200003;
  const x = walk(n, 3);
  x.fill(NaN, 0, 70001);
  for (const at of [81919, 81920, 98304, 131071, 131072, 131073, 196608, n - 1]) x[at] = NaN;
  const y = walk(n, 5);
  y[1 << 16] = NaN;
  for (const values of [x, y, Float64Array.from(x)]) {
    for (const missing of ["propagate", "skip"]) {
      const want = bits(k.highPassMany([values], 25, { missing })[0]);
      assert.deepEqual(bits(k.highPass(values, 25, { missing })), want, `${values.constructor.name} ${missing}`);
      const out = new Float32Array(n);
      k.highPass(values, 25, { missing, out });
      assert.deepEqual(bits(out), want);
      if (values instanceof Float32Array) {
        const copy = values.slice();
        k.highPass(copy, 25, { missing, out: copy });
        assert.deepEqual(bits(copy), want);
      }
    }
  }
});

test("out receives the result, also in place of the input", () => {
  const x = walk(500);
  const want = bits(k.highPass(x, 30));
  const out = new Float32Array(500);
  assert.equal(k.highPass(x, 30, { out }), out);
  assert.deepEqual(bits(out), want);
  const copy = x.slice();
  k.highPass(copy, 30, { out: copy });
  assert.deepEqual(bits(copy), want);
  const outs = [new Float32Array(500), new Float32Array(500)];
  assert.equal(k.oscillator(x, [4, 8], 3, { out: outs })[1], outs[1]);
  assert.deepEqual(bits(outs[1]), bits(k.oscillator(x, 8, 3)));
  const manyOuts = [new Float32Array(500), new Float32Array(20)];
  k.oscillatorMany([x, x.subarray(0, 20)], 4, 3, { out: manyOuts });
  assert.deepEqual(bits(manyOuts[1]), bits(k.oscillator(x.subarray(0, 20), 4, 3)));
});

// An out that shares memory with another input, or with its own input at
// another offset, must not change what is read: each result is the one the
// inputs alone give.
test("outs that overlap other inputs give the inputs' own results", () => {
  const x = walk(12);
  x[3] = NaN;
  x[7] = NaN;
  const want = bits(k.highPass(x, 3, { missing: "skip" }));
  for (const shift of [1, -1]) {
    const buffer = new Float32Array(13);
    buffer.set(x, shift > 0 ? 0 : 1);
    const values = shift > 0 ? buffer.subarray(0, 12) : buffer.subarray(1, 13);
    const out = shift > 0 ? buffer.subarray(1, 13) : buffer.subarray(0, 12);
    assert.deepEqual(bits(k.highPass(values, 3, { missing: "skip", out })), want, `out shifted by ${shift}`);
  }
  const a = x.slice(), b = x.slice().reverse();
  const wantA = bits(k.highPass(a, 3, { missing: "skip" })), wantB = bits(k.highPass(b, 3, { missing: "skip" }));
  const [A, B] = [a.slice(), b.slice()];
  const swapped = k.highPassMany([A, B], 3, { missing: "skip", out: [B, A] });
  assert.deepEqual([bits(swapped[0]), bits(swapped[1])], [wantA, wantB]);
  // Enough values for the module to take the series in several batches:
  // each series' result written over the next series, in arrays of their
  // own, and one buffer holding every series with the outs shifted by one
  // value either way or in place.
  const n = 20000, count = 24;
  const own = Array.from({ length: count }, (_, j) => walk(n, j + 2));
  const wantOwn = own.map((x) => bits(k.highPass(x, 20)));
  const rotated = k.highPassMany(own, 20, { out: own.map((_, j) => own[(j + 1) % count]) });
  assert.deepEqual(rotated.map(bits), wantOwn);
  for (const shift of [1, -1, 0]) {
    const buffer = new Float32Array(count * n + 2);
    const inputs = Array.from({ length: count }, (_, j) => buffer.subarray(1 + j * n, 1 + (j + 1) * n));
    inputs.forEach((x, j) => x.set(walk(n, j + 2)));
    const outs = inputs.map((x) => buffer.subarray(x.byteOffset / 4 + shift, x.byteOffset / 4 + shift + n));
    assert.deepEqual(k.highPassMany(inputs, 20, { out: outs }).map(bits), wantOwn, `outs shifted by ${shift}`);
  }
});

test("a clone goes on independently of its stream", () => {
  const x = walk(400);
  for (const make of [() => new k.HighPassStream(9), () => new k.OscillatorStream(4, 5)]) {
    const s = make();
    s.extend(x.subarray(0, 60));
    const c = s.clone();
    assert.equal(c.bars, 60);
    const fromStream = s.extend(x.subarray(60));
    s.extend(x);  // the original moves on; the clone must not see it
    const fromClone = c.extend(x.subarray(60));
    assert.deepEqual(bits(fromClone), bits(fromStream));
    if (c instanceof k.OscillatorStream) {
      assert.deepEqual(bits(c.head()), bits(k.oscillator(x, 4, 5).subarray(0, 100)));
      assert.equal(c.final, true);
      assert.equal(c.shortPeriod, 4);
      assert.throws(() => { c.shortPeriod = 8; }, TypeError);  // the settings are the state's
    }
    s.dispose();
    const d = c.clone();
    assert.equal(c.next(x[0]), d.next(x[0]));
    c.dispose();
    d.dispose();
  }
});

test("dispose twice is harmless; a disposed stream refuses work", () => {
  for (const s of [new k.HighPassStream(5), new k.OscillatorStream(2, 2)]) {
    s.next(1);
    s.dispose();
    s.dispose();
    assert.throws(() => s.next(1), /is disposed/);
    assert.throws(() => s.extend([1]), /is disposed/);
    assert.throws(() => s.clone(), /is disposed/);
  }
});

test("a series of 10^7 values: the memory grows as the call needs", () => {
  const n = 1e7;
  const x = new Float32Array(n);
  for (let i = 0; i < n; ++i) x[i] = 100 + Math.sin(i * 0.001) + (i % 7) * 0.01;
  const y = k.oscillator(x, 10, 4);
  const s = new k.OscillatorStream(10, 4);
  // The stream's first 100 values are provisional; head() has them settled.
  assert.equal(firstDifference(s.extend(x).subarray(100), y.subarray(100)), -1);
  assert.equal(firstDifference(s.head(), y.subarray(0, 100)), -1);
  s.dispose();
  const h = k.highPass(x, 40);
  assert.equal(h.length, n);
  assert.equal(firstDifference(h, k.highPassMany([x], 40)[0]), -1);
});
