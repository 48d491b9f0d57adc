/**
 * Kestravane's filters in WebAssembly: the two-pole high-pass filter and the
 * band oscillator, bit for bit what the native library gives (a NaN is NaN;
 * its sign and payload are not fixed).
 *
 * Call and await {@link load} once, then use the filters. Values are taken as
 * float32: a Float32Array as it is, other numbers rounded once to the nearest
 * float32. Settings are integers from 1 to 2147483647; a wrong one is a
 * RangeError (a number out of range) or a TypeError (not a number).
 *
 * @packageDocumentation
 */

/** The series a filter takes: float32 values, or numbers rounded to float32. */
export type Values = Float32Array | Float64Array | Int8Array | Uint8Array | Uint8ClampedArray | Int16Array
  | Uint16Array | Int32Array | Uint32Array | readonly number[];

export interface FilterOptions<Out> {
  /** Where to write the result (its length must be the input's). */
  out?: Out;
  /**
   * What a NaN after the first number does. (Leading NaNs are always left
   * out: they are NaN in the result and the filter starts at the first
   * number.) "propagate", the default: it is fed to the filter, which makes
   * the rest of a high-pass result NaN, and all of an oscillator's result if
   * it is among the first 100 numbers. "skip": every NaN is left out, the
   * filter runs over the numbers alone, and the NaNs keep their places in the
   * result.
   */
  missing?: "skip" | "propagate";
}

export interface LoadOptions {
  /**
   * true for the SIMD128 build, false for the one without; by default
   * SIMD128 wherever the engine validates it.
   */
  simd?: boolean;
  /**
   * The package's .wasm files from elsewhere: a function from a file name
   * ("kestravane_simd128.wasm" or "kestravane.wasm") to its bytes, a Response
   * or a compiled module. By default they are read (Node) or fetched
   * (browsers, bundlers) from beside the package's module.
   */
  wasm?: (name: string) => BufferSource | Response | WebAssembly.Module
    | Promise<BufferSource | Response | WebAssembly.Module>;
}

/**
 * Compiles and instantiates the WebAssembly, once; later calls return the same
 * promise (asking for the other build then throws). Resolves to the build in
 * use.
 */
export function load(options?: LoadOptions): Promise<{ simd: boolean }>;

/**
 * The two-pole high-pass filter of `values`: HighPass's result. The first four
 * values of a result are 0. An array of periods gives an array of results,
 * one per period (computed side by side in the series library's lanes).
 */
export function highPass(values: Values, period: number, options?: FilterOptions<Float32Array>): Float32Array;
export function highPass(values: Values, period: readonly number[],
                         options?: FilterOptions<Float32Array[]>): Float32Array[];

/**
 * The band oscillator of `values`: Kestravane's result. The long period is
 * shortPeriod x ratio and must be at most 2147483647. An array for either
 * setting gives an array of results: a number beside an array is used with
 * each of its items, and two arrays (of one length) are taken pairwise.
 */
export function oscillator(values: Values, shortPeriod: number, ratio: number,
                           options?: FilterOptions<Float32Array>): Float32Array;
export function oscillator(values: Values, shortPeriod: number | readonly number[], ratio: number | readonly number[],
                           options?: FilterOptions<Float32Array[]>): Float32Array[];

/**
 * The high-pass filter of each series, in the series library's vector lanes
 * (SIMD128 where loaded): result j is `highPass(series[j], period[j])`.
 * `period` is one period for every series or an array of one per series.
 */
export function highPassMany(series: readonly Values[], period: number | readonly number[],
                             options?: FilterOptions<Float32Array[]>): Float32Array[];

/** The band oscillator of each series: result j is `oscillator(series[j], shortPeriod[j], ratio[j])`. */
export function oscillatorMany(series: readonly Values[], shortPeriod: number | readonly number[],
                               ratio: number | readonly number[],
                               options?: FilterOptions<Float32Array[]>): Float32Array[];

/**
 * A filter one bar at a time: the k-th value returned is what the array
 * function gives at index k over the values so far. Its state is in the
 * module's memory: dispose() frees it (a FinalizationRegistry frees it too,
 * eventually, if dispose() is never called).
 */
declare abstract class Stream {
  /** Numbers fed so far, through next() and extend(); skipped leading NaNs are not counted. */
  readonly bars: number;
  /** Whether the values returned so far are final (no later bar changes them). */
  readonly final: boolean;
  /** The output at the new bar (a float32 value). Leading NaNs give NaN and are skipped. */
  next(value: number): number;
  /** The outputs at each of `values` in turn, as next() would return them. */
  extend(values: Values): Float32Array;
  /** Frees the state; later calls do nothing, and other methods then throw. */
  dispose(): void;
}

/** HighPass one bar at a time; every value is final at once. */
export class HighPassStream extends Stream {
  constructor(period: number);
  readonly period: number;
  /** A stream in this one's state, independent from then on. */
  clone(): HighPassStream;
}

/**
 * Kestravane one bar at a time. Values are final from the filter's 100th bar
 * on; before that each is the newest bar scaled by the mean square so far.
 */
export class OscillatorStream extends Stream {
  constructor(shortPeriod: number, ratio: number);
  readonly shortPeriod: number;
  readonly ratio: number;
  /** A stream in this one's state, independent from then on. */
  clone(): OscillatorStream;
  /**
   * The first min(bars, 100) outputs over the values the filter has
   * taken (skipped leading NaNs excluded), as they stand now: the first bars
   * as they settle.
   */
  head(): Float32Array;
}
