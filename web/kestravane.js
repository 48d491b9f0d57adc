// Loading a Kestravane WebAssembly module in any JavaScript host (browser or
// Node). The module imports nothing it needs: an import the toolchain leaves
// (none for Kestravane.wasm) is given a stub that fails if ever called, but
// for the page module's note that its memory grew (which a long setting's
// response does), which needs nothing: views of the memory are made again
// after every call.
// `_initialize`, which the toolchain adds to a module without a main, runs
// its start-up once.
export async function instantiate(bytes) {
  const module = await WebAssembly.compile(bytes);
  const imports = {};
  for (const { module: from, name } of WebAssembly.Module.imports(module)) {
    imports[from] ??= {};
    imports[from][name] = name === "emscripten_notify_memory_growth" ? () => {} : () => {
      throw new Error(`the module called ${from}.${name}, which this host does not provide`);
    };
  }
  const instance = await WebAssembly.instantiate(module, imports);
  instance.exports._initialize?.();
  return instance.exports;
}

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
