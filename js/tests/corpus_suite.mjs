// The corpus in Node through one build (SIMD128 or not), every way of
// corpus.mjs, each compared with the native outputs by the native corpus
// tool; and the oscillator's prefixes, as a stream's head() has them.
//   environment: KESTRAVANE_CORPUS (corpus.bin), KESTRAVANE_CORPUS_TOOL
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import * as k from "kestravane";

import { accepted, readCorpus, ways, writeCorpus, writeOutputs } from "./corpus.mjs";

const bits = (a) => Array.from(a, (v) => (Number.isNaN(v) ? "NaN" : new Uint32Array(Float32Array.of(v).buffer)[0]));

export function corpusSuite(simd) {
  const all = readCorpus(readFileSync(process.env.KESTRAVANE_CORPUS));
  const calls = all.filter(accepted);
  const work = mkdtempSync(join(process.cwd(), `corpus-${simd ? "simd128" : "scalar"}-`));
  const taken = join(work, "taken.bin");
  writeFileSync(taken, writeCorpus(calls));

  test(`the build ${simd ? "with" : "without"} SIMD128 loads`, async () => {
    assert.deepEqual(await k.load({ simd }), { simd });
  });

  test("the package takes every call with valid settings and refuses the others", () => {
    assert.ok(calls.length > 500, `${calls.length} calls taken`);
    for (const c of all.filter((c) => !accepted(c) && c.count === c.input.length)) {
      assert.throws(() => (c.which === 1 ? k.highPass(c.input, c.first) : k.oscillator(c.input, c.first, c.second)),
                    RangeError);
    }
  });

  for (const [name, run] of Object.entries(ways(k))) {
    test(`the corpus through ${name} is the native build's, byte for byte`, () => {
      const outputs = join(work, `${name}.bin`);
      writeFileSync(outputs, writeOutputs(run(calls)));
      const report = execFileSync(process.env.KESTRAVANE_CORPUS_TOOL, ["compare", taken, outputs], { encoding: "utf8" });
      assert.match(report, / 0 failed/);
    });
  }

  test("an oscillator stream's head() is the export over the bars so far", () => {
    for (const c of calls.filter((c) => c.which === 2 && c.input.length >= 100).slice(0, 40)) {
      const s = new k.OscillatorStream(c.first, c.second);
      for (let n = 1; n <= 100; ++n) {
        s.next(c.input[n - 1]);
        assert.equal(s.final, n === 100);
        if (n < 6 || n % 7 === 0 || n > 97) {
          assert.deepEqual(bits(s.head()), bits(k.oscillator(c.input.subarray(0, n), c.first, c.second)),
                           `${c.first} x ${c.second}, ${n} bars`);
        }
      }
      s.dispose();
    }
  });

  test("a sweep gives each setting's own result", () => {
    const c = calls.find((c) => c.input.length === 1000);
    const periods = [1, 2, 3, 10, 48, 2599, 2147483647];
    assert.deepEqual(k.highPass(c.input, periods).map(bits), periods.map((p) => bits(k.highPass(c.input, p))));
    const shorts = [1, 5, 10, 20];
    assert.deepEqual(k.oscillator(c.input, shorts, 3).map(bits), shorts.map((s) => bits(k.oscillator(c.input, s, 3))));
    assert.deepEqual(k.oscillator(c.input, [5, 10], [4, 2]).map(bits),
                     [bits(k.oscillator(c.input, 5, 4)), bits(k.oscillator(c.input, 10, 2))]);
  });
}
