// The declarations through TypeScript: a typed consumer compiles (and its
// marked wrong calls do not), with the package resolved as a consumer's
// project resolves it. The compiler: KESTRAVANE_TSC, or tsc on the PATH.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { test } from "node:test";

test("a typed consumer compiles against index.d.ts", () => {
  const tsc = process.env.KESTRAVANE_TSC || "tsc";
  const run = spawnSync(tsc, ["-p", "tsconfig.json"], { encoding: "utf8" });
  assert.equal(run.error, undefined, `cannot run ${tsc}: ${run.error}`);
  assert.equal(run.status, 0, run.stdout + run.stderr);
});
