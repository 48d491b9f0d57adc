// Instantiating a Kestravane WebAssembly module in any JavaScript host
// (browser or Node): the package's two builds, and the page's module, which
// imports this file from its copy of the package.
//
// The modules import nothing they need. Growing the memory imports a notice,
// env.emscripten_notify_memory_growth, which needs no answer: views of the
// memory are made again after every call. Any other import the toolchain
// leaves is given a stub that fails if ever called. `_initialize`, which the
// toolchain adds to a module without a main, runs its start-up once.

// source: the module's bytes (an ArrayBuffer or a typed array), a fetch
// Response, a compiled WebAssembly.Module, or a promise of one of these.
// Resolves to the instance's exports.
export async function instantiate(source) {
  const module = await compile(source);
  const imports = { env: { emscripten_notify_memory_growth() {} } };
  for (const { module: from, name } of WebAssembly.Module.imports(module)) {
    if (imports[from]?.[name]) continue;
    (imports[from] ??= {})[name] = () => {
      throw new Error(`kestravane: the module called ${from}.${name}, which this host does not provide`);
    };
  }
  const { exports } = await WebAssembly.instantiate(module, imports);
  exports._initialize?.();
  return exports;
}

async function compile(source) {
  source = await source;
  if (source instanceof WebAssembly.Module) return source;
  if (typeof Response !== "undefined" && source instanceof Response) {
    if (!source.ok) throw new Error(`kestravane: fetching ${source.url} gave HTTP ${source.status}`);
    source = await source.arrayBuffer();
  }
  return WebAssembly.compile(source);
}
