// The response measurement, off the page's main thread: for a long period
// it transforms a long impulse response at many cycle lengths, which would
// hold up the sliders. Message in: {requests: [{key, oscillator, a, b}, ...]},
// settings the page has checked; out: {curves: [{key, points}, ...]}, each
// points a Float64Array of (bars, gain) pairs, in one message (the page's
// main thread handles one message, not one per curve).
import { instantiate, withTexts } from "./kestravane.js";

// The handler is set at once: a message that came while the module loads
// would otherwise find none.
const loading = instantiate(fetch("kestravane_web.wasm"));

self.onmessage = async ({ data: { requests } }) => {
  const wasm = await loading;
  const curves = requests.map(({ key, oscillator, a, b }) => {
    const texts = oscillator ? [String(a), String(b), "short period", "ratio"] : [String(a), "period"];
    const check = oscillator ? wasm.kv_check_oscillator : wasm.kv_check_high_pass;
    const n = withTexts(wasm, texts, (...t) => check(0, ...t)) < 0 ? 0 : wasm.kv_response(0);
    return { key, points: new Float64Array(wasm.memory.buffer, wasm.kv_response_data(), 2 * Math.max(n, 0)).slice() };
  });
  self.postMessage({ curves }, curves.map(({ points }) => points.buffer));
};
