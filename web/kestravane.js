// The page's helpers for its own module (kestravane_web.wasm), which it and
// its worker load with the package's loader, from the package's copy beside
// the page.
export { instantiate } from "./kestravane/instantiate.js";

// Float32 views of the module's memory, made again after any call (a call
// may grow the memory, which detaches the old views).
export function floats(exports, address, count) {
  return new Float32Array(exports.memory.buffer, address, count);
}

// Texts in the module's memory, NUL-terminated, for the length of one call:
// call(...addresses).
const encoder = new TextEncoder();
export function withTexts(exports, texts, call) {
  const addresses = texts.map((t) => {
    const bytes = encoder.encode(t + "\0"), address = exports.malloc(bytes.length);
    new Uint8Array(exports.memory.buffer, address, bytes.length).set(bytes);
    return address;
  });
  try {
    return call(...addresses);
  } finally {
    addresses.forEach((address) => exports.free(address));
  }
}
