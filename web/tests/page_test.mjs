// The page in Debian's Chromium, driven headless by puppeteer-core, served
// on the loopback interface: a fixture CSV through the file input, settings
// changed, the downloaded CSV compared byte for byte with the native tool's,
// an input error shown in the page, the settings' messages of the table
// every surface shares, both charts drawn, and the time to recompute and
// redraw 10^5 values.
//   node page_test.mjs PAGE_DIR NATIVE_TOOL FIXTURE SETTINGS_CASES WORK_DIR
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join } from "node:path";
import puppeteer from "puppeteer-core";

const [pageDir, nativeTool, fixture, settingsCases, work] = process.argv.slice(2);
mkdirSync(work, { recursive: true });
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };
const server = createServer((request, response) => {
  const file = join(pageDir, decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/^\/$/, "/index.html"));
  if (!file.startsWith(pageDir) || !existsSync(file)) { response.writeHead(404).end(); return; }
  response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" }).end(readFileSync(file));
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const url = `http://127.0.0.1:${server.address().port}/`;

let failures = 0;
const check = (ok, what) => { console.log(`${ok ? "ok" : "FAIL"}: ${what}`); failures += !ok; };

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1360, height: 900 });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById("status").textContent.includes("Recomputed"));
  await page.screenshot({ path: join(work, "sample.png") });

  // A fixture through the file input, then the oscillator at 7 and 5.
  const input = await page.$("#file");
  await input.uploadFile(fixture);
  await page.waitForFunction(() => document.getElementById("status").textContent.includes("prices.csv"));
  const set = (id, value) => page.$eval(id, (e, v) => { e.value = v; e.dispatchEvent(new Event("input")); }, value);
  await set("#short", "7");
  await set("#ratio", "5");
  const cdp = await page.createCDPSession();
  const downloads = join(work, "downloads");
  mkdirSync(downloads, { recursive: true });
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  await page.click("#download");
  let downloaded = "";
  for (let i = 0; i < 100 && !downloaded; ++i) {
    await new Promise((done) => setTimeout(done, 100));
    downloaded = readdirSync(downloads).find((f) => f.endsWith(".csv") && !f.endsWith(".crdownload")) ?? "";
  }
  const native = execFileSync(nativeTool, ["oscillator", "--short-period", "7", "--ratio", "5", fixture], { stdio: ["ignore", "pipe", "ignore"] });
  check(downloaded && Buffer.compare(readFileSync(join(downloads, downloaded)), native) === 0,
        `the downloaded ${downloaded || "CSV"} is the native tool's output, byte for byte`);

  // The charts drew their lines: pixels of each line's colour (a chart
  // with its frame and labels alone has few).
  const inked = await page.evaluate(() => [["prices", [31, 78, 121]], ["result", [181, 69, 27]],
                                           ["response", [31, 78, 121]]].map(([id, [r, g, b]]) => {
    const c = document.getElementById(id), d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) n += Math.abs(d[i] - r) + Math.abs(d[i + 1] - g) + Math.abs(d[i + 2] - b) < 90;
    return n;
  }));
  check(inked.every((n) => n > 800), `the charts drew their lines (${inked.join(", ")} pixels of the lines' colours)`);
  await page.screenshot({ path: join(work, "fixture.png") });

  // An input error is shown in the page, with its line and column.
  writeFileSync(join(work, "bad.csv"), "Date,Close\n2024-01-01,1.5\n2024-01-02,1.5x\n");
  await input.uploadFile(join(work, "bad.csv"));
  await page.waitForFunction(() => !document.getElementById("error").hidden);
  const message = await page.$eval("#error", (e) => e.textContent);
  check(message.includes("line 3, column 2 'Close': found '1.5x', which is not a number"), `the error: ${message}`);
  await page.screenshot({ path: join(work, "error.png") });

  // Every row of the settings table, in the page's fields, through the
  // page's reading of them: no message where the settings are valid, else
  // the table's, each setting named by its field's label. (Read without
  // redrawing: measuring the response of a period near 2^31 takes seconds.)
  const fields = { period: "#period", short_period: "#short", ratio: "#ratio" };
  const labels = {};
  for (const [name, id] of Object.entries(fields)) labels[name] = await page.$eval(id, (e) => e.getAttribute("aria-label"));
  const rows = readFileSync(settingsCases, "utf8").split("\n").filter((line) => line && !line.startsWith("#"));
  const wrong = [];
  for (const row of rows) {
    const [settings, message = ""] = row.split("\t");
    const values = Object.fromEntries(settings.split(" ").map((pair) => pair.split("=")));
    const shown = await page.evaluate((filter, typed) => {
      document.getElementById("filter").value = filter;
      for (const [id, value] of typed) document.querySelector(id).value = value;
      try {
        window.kestravanePage.settings();
        return "";
      } catch (e) {
        return e.message;
      }
    }, "period" in values ? "highpass" : "oscillator", Object.entries(values).map(([name, v]) => [fields[name], v]));
    const want = message.replace(/\{(\w+)\}/g, (_, name) => labels[name]);
    if (shown !== want) wrong.push(`${settings}: said '${shown}', want '${want}'`);
  }
  check(rows.length > 0 && wrong.length === 0, `the settings table's ${rows.length} rows${wrong.length ? ": " + wrong.join("; ") : ""}`);
  await page.select("#filter", "oscillator");
  await set("#short", "10");
  await set("#ratio", "4");

  // 10^5 values: the time to recompute and redraw when a setting moves.
  const lines = ["time,close"];
  for (let i = 0, p = 10000; i < 100000; ++i) { p += ((i * 7919) % 61) - 30; lines.push(`${i},${(p / 100).toFixed(2)}`); }
  writeFileSync(join(work, "large.csv"), lines.join("\n") + "\n");
  await input.uploadFile(join(work, "large.csv"));
  await page.waitForFunction(() => document.getElementById("status").textContent.includes("100000 values"));
  const times = [];
  for (const short of ["8", "9", "11", "12", "13", "14", "15"]) {
    await set("#short", short);
    times.push(Number(await page.$eval("#status", (e) => e.dataset.redrawMs)));
  }
  times.sort((a, b) => a - b);
  console.log(`10^5 values recomputed and redrawn: median ${times[3].toFixed(1)} ms (of ${times.join(", ")})`);
  writeFileSync(join(work, "redraw-ms.txt"), `${times[3]}\n`);
  check(errors.length === 0, `no script errors${errors.length ? ": " + errors.join("; ") : ""}`);
} finally {
  await browser.close();
  server.close();
}
process.exit(failures ? 1 : 0);
