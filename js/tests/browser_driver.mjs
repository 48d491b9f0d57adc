// The corpus through the package in Debian's Chromium, headless, driven by
// puppeteer-core: the consumer project (the installed package, browser.html,
// corpus.mjs) and the corpus served on 127.0.0.1; one page with SIMD128
// (where Chromium has it, as it does) and one without. Every way's outputs
// are compared with the native ones by the native corpus tool.
//   node browser_driver.mjs PROJECT_DIR
//   environment: KESTRAVANE_CORPUS, KESTRAVANE_CORPUS_TOOL, CHROMIUM
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, resolve } from "node:path";
import puppeteer from "puppeteer-core";

const project = resolve(process.argv[2]);
const types = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".wasm": "application/wasm" };
const server = createServer((request, response) => {
  const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
  const file = path === "/corpus.bin" ? process.env.KESTRAVANE_CORPUS : join(project, path);
  if (!(file === process.env.KESTRAVANE_CORPUS || file.startsWith(project + "/")) || !existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" }).end(readFileSync(file));
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const url = `http://127.0.0.1:${server.address().port}/browser.html`;

let failures = 0;
const check = (ok, what) => {
  console.log(`${ok ? "ok" : "FAIL"}: ${what}`);
  failures += !ok;
};

const profile = mkdtempSync(join(project, "chromium-profile-"));
const args = ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--no-first-run", `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true, args });
try {
  for (const simd of [undefined, false]) {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    await page.goto(url);
    await page.waitForFunction(() => document.title === "ready");
    const result = await page.evaluate((s) => window.run(s), simd);
    const label = result.simd ? "with SIMD128" : "without SIMD128";
    check(simd !== undefined || result.simd, `Chromium loads the build ${label}`);
    const work = mkdtempSync(join(project, `browser-${result.simd ? "simd128" : "scalar"}-`));
    const taken = join(work, "taken.bin");
    writeFileSync(taken, Buffer.from(result.taken, "base64"));
    for (const [name, outputs] of Object.entries(result.outputs)) {
      const file = join(work, `${name}.bin`);
      writeFileSync(file, Buffer.from(outputs, "base64"));
      let report;
      try {
        report = execFileSync(process.env.KESTRAVANE_CORPUS_TOOL, ["compare", taken, file], { encoding: "utf8" }).trim();
      } catch (e) {
        report = `${e.stdout}`.trim();
      }
      check(/^\d+ passed, 0 failed$/m.test(report) && !/^0 passed/m.test(report),
            `the corpus through ${name}, ${label}, in Chromium: ${report.split("\n").pop()}`);
    }
    check(errors.length === 0, `no page errors${errors.length ? `: ${errors.join("; ")}` : ""}`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
if (failures) {
  console.log(`${failures} checks failed`);
  process.exit(1);
}

