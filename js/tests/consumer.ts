// A typed consumer of the package: `tsc --noEmit` checks it against
// index.d.ts, including the calls that must not compile.
import { HighPassStream, OscillatorStream, highPass, highPassMany, load, oscillator, oscillatorMany } from "kestravane";

export async function run(prices: Float64Array): Promise<number> {
  const { simd } = await load();
  const one: Float32Array = highPass(prices, 20, { missing: "skip" });
  const sweep: Float32Array[] = highPass(prices, [10, 20, 40]);
  const band: Float32Array = oscillator([1, 2, 3], 10, 4, { out: new Float32Array(3) });
  const bands: Float32Array[] = oscillator(prices, [5, 10], 4);
  const many: Float32Array[] = highPassMany([prices, new Float32Array(10)], [10, 20]);
  const manyBands: Float32Array[] = oscillatorMany([prices], 10, [4]);

  const s = new OscillatorStream(10, 4);
  const y: number = s.next(101.5);
  const ys: Float32Array = s.extend(prices);
  const first: Float32Array = s.head();
  const copy: OscillatorStream = s.clone();
  const settled: boolean = copy.final && s.bars > 0;
  s.dispose();
  const h = new HighPassStream(20);
  const period: number = h.period;
  h.dispose();

  // @ts-expect-error: a period is a number
  highPass(prices, "20");
  // @ts-expect-error: a sweep's result is an array
  const wrong: Float32Array = highPass(prices, [10, 20]);
  // @ts-expect-error: missing is "skip" or "propagate"
  highPass(prices, 20, { missing: "zero" });
  // @ts-expect-error: a high-pass stream has no head
  h.head();

  return one.length + sweep.length + band.length + bands.length + many.length + manyBands.length + y + ys.length
    + first.length + Number(settled) + period + Number(simd) + wrong.length;
}
