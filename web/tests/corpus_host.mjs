// The shared corpus through Kestravane.wasm in Node: every call of the
// native build's corpus, outputs written in the host format for the native
// corpus tool to compare (NaN as NaN).
//   node corpus_host.mjs Kestravane.wasm corpus.bin outputs.bin
import { readFileSync, writeFileSync } from "node:fs";
import { instantiate } from "../../js/instantiate.js";

const floats = (exports, address, count) => new Float32Array(exports.memory.buffer, address, count);

const [wasmPath, corpusPath, outputsPath] = process.argv.slice(2);
const bytes = readFileSync(wasmPath);
const imports = WebAssembly.Module.imports(new WebAssembly.Module(bytes));
if (imports.length !== 0) throw new Error(`Kestravane.wasm imports ${JSON.stringify(imports)}`);
const exports = await instantiate(bytes);
const exported = WebAssembly.Module.exports(new WebAssembly.Module(bytes)).map((e) => e.name).sort();
console.log(`exports: ${exported.join(" ")}`);

const corpus = readFileSync(corpusPath);
const view = new DataView(corpus.buffer, corpus.byteOffset, corpus.byteLength);
if (corpus.subarray(0, 8).toString("latin1") !== "KVCORPUS") throw new Error("not a corpus");
const calls = view.getUint32(8, true);
const out = [Buffer.from("KVOUTPUT", "latin1"), Buffer.alloc(4)];
out[1].writeUInt32LE(calls);
let at = 12;
for (let i = 0; i < calls; ++i) {
  const which = view.getUint32(at, true), first = view.getInt32(at + 4, true);
  const second = view.getInt32(at + 8, true), count = view.getInt32(at + 12, true);
  const n = view.getUint32(at + 16, true);
  at += 20;
  const input = exports.malloc(Math.max(n, 1) * 4), output = exports.malloc(Math.max(n, 1) * 4);
  floats(exports, input, n).set(new Float32Array(corpus.buffer.slice(corpus.byteOffset + at, corpus.byteOffset + at + n * 4)));
  at += 8 * n;
  if (which === 1) exports.HighPass(input, first, count, output);
  else exports.Kestravane(input, first, second, count, output);
  const header = Buffer.alloc(4);
  header.writeUInt32LE(n);
  out.push(header, Buffer.from(floats(exports, output, n).slice().buffer));
  exports.free(input);
  exports.free(output);
}
writeFileSync(outputsPath, Buffer.concat(out));
console.log(`ran ${calls} calls through ${wasmPath}`);
