// The package's entry in Node: the filters of index.js, with load() reading
// the .wasm files from beside this file rather than fetching them.
import { readFile } from "node:fs/promises";

import { load as loadFrom } from "./index.js";

export { HighPassStream, OscillatorStream, highPass, highPassMany, oscillator, oscillatorMany } from "./index.js";

export function load(options = {}) {
  return loadFrom({ wasm: (name) => readFile(new URL(name, import.meta.url)), ...options });
}
