// The response measurement, off the page's main thread: for a long period
// it transforms a long impulse response at many cycle lengths, which would
// hold up the sliders. Message in: {key, oscillator, a, b}; out: {key,
// points: Float64Array of (bars, gain) pairs}.
import { instantiate } from "./kestravane.js";

// The handler is set at once: a message that came while the module loads
// would otherwise find none.
const loading = fetch("kestravane_web.wasm").then((r) => r.arrayBuffer()).then(instantiate);

self.onmessage = async ({ data: { key, oscillator, a, b } }) => {
  const wasm = await loading;
  const n = wasm.kv_response(oscillator ? 1 : 0, a, b);
  const points = new Float64Array(wasm.memory.buffer, wasm.kv_response_data(), 2 * n).slice();
  self.postMessage({ key, points }, [points.buffer]);
};
