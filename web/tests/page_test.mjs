// The page in Debian's Chromium, driven headless by puppeteer-core, served
// on the loopback interface. Every download is compared byte for byte with
// the native tool's output for the same file and settings; the settings'
// messages are those of the table every surface shares (SETTINGS_CASES).
//   node page_test.mjs PAGE_DIR NATIVE_TOOL FIXTURE_DIR SETTINGS_CASES WORK_DIR
// FIXTURE_DIR holds prices.csv (oldest first) and newest_first.csv (an
// exchange's download, newest first). Screenshots of every width and state
// go to WORK_DIR, with the main thread's time per setting change on 10^5
// values (main-thread-ms.txt, and from a trace main-thread-trace-ms.txt).
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join } from "node:path";
import puppeteer from "puppeteer-core";

const [pageDir, nativeTool, fixtures, settingsCases, work] = process.argv.slice(2);
mkdirSync(work, { recursive: true });
const prices = join(fixtures, "prices.csv"), newestFirst = join(fixtures, "newest_first.csv");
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
const tool = (args) => execFileSync(nativeTool, args, { stdio: ["ignore", "pipe", "pipe"] });
const toolStderr = (args) => spawnSync(nativeTool, args, { encoding: "utf8" }).stderr;

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: [...(process.getuid?.() === 0 ? ["--no-sandbox"] : []), "--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});

// A page with every console error, script error, failed or refused
// request and request off the page's own server recorded.
const problems = [];
async function open(width, height = 900, address = url) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  page.on("pageerror", (e) => problems.push(`${width}px: script error: ${e.message}`));
  page.on("console", (m) => m.type() === "error" && problems.push(`${width}px: console error: ${m.text()}`));
  page.on("requestfailed", (r) => problems.push(`${width}px: request failed: ${r.url()}`));
  page.on("response", (r) => r.status() >= 400 && problems.push(`${width}px: ${r.status()} for ${r.url()}`));
  page.on("request", (r) => !/^(data|blob):/.test(r.url()) && !r.url().startsWith(url) &&
                            problems.push(`${width}px: a request off the page's server: ${r.url()}`));
  await page.goto(address);
  await settle(page);
  return page;
}

// Until every chart shows the settings in the boxes (the response is
// measured by a worker).
const settle = (page) => page.waitForFunction(() => window.kestravanePage?.settled());

// Every read, refused or not, ends by setting the status's data-loaded: it
// is cleared first, so that an error still shown from the last file (or the
// same file read twice) is not taken for this one's outcome.
async function upload(page, file) {
  await page.$eval("#status", (e) => { delete e.dataset.loaded; });
  await (await page.$("#file")).uploadFile(file);
  await page.waitForFunction(() => document.getElementById("status").dataset.loaded !== undefined);
  await settle(page);
}

async function set(page, id, value) {
  await page.$eval(id, (e, v) => { e.value = v; e.dispatchEvent(new Event("input")); e.dispatchEvent(new Event("change")); }, value);
  await settle(page);
}

// Clicks Download and returns the file's bytes.
let downloadCount = 0;
async function download(page) {
  const folder = join(work, `downloads-${++downloadCount}`);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: folder });
  await page.click("#download");
  for (let i = 0; i < 100; ++i) {
    await new Promise((done) => setTimeout(done, 100));
    const file = readdirSync(folder).find((f) => f.endsWith(".csv"));
    if (file) return readFileSync(join(folder, file));
  }
  return Buffer.alloc(0);
}

// Pixels of a colour in a canvas: lines drawn (a chart with its frame and
// labels alone has few).
const inked = (page, id, [r, g, b]) => page.$eval(`#${id}`, (c, r, g, b) => {
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let n = 0;
  for (let i = 0; i < d.length; i += 4) n += Math.abs(d[i] - r) + Math.abs(d[i + 1] - g) + Math.abs(d[i + 2] - b) < 60;
  return n;
}, r, g, b);

// The renderer processes under the browser's, by their main threads'
// /proc entries, and a thread's CPU time in nanoseconds.
function rendererThreads(browserPid) {
  const parent = (pid) => Number(readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /s, "").split(" ")[1]);
  const under = (pid) => { for (let p = pid; p > 1; p = parent(p)) if (p === browserPid) return true; return false; };
  return readdirSync("/proc").filter((d) => /^\d+$/.test(d)).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer") && under(Number(pid));
    } catch { return false; }
  }).map((pid) => `/proc/${pid}/task/${pid}/schedstat`);
}
const runTime = (file) => Number(readFileSync(file, "utf8").split(" ")[0]);

// From a trace with a "change" mark before each setting change: per change,
// the summed length of the main thread's top-level tasks (those of the
// renderer that made the marks) from the one dispatching the key press or
// the input event (a key press whose curve is not measured yet moves the
// setting later, without an input event)
// to the end of the first painted frame after it, and to the end of the
// first painted frame after the page marked its response chart drawn
// ("response drawn"); and the frames painted up to that one.
function frameTimes(events) {
  const marks = events.filter((e) => e.name === "change" && e.ph !== "e").map((e) => e.ts).sort((a, b) => a - b);
  const pid = events.find((e) => e.name === "change")?.pid;
  const tid = events.find((e) => e.ph === "M" && e.name === "thread_name" && e.pid === pid && e.args.name === "CrRendererMain")?.tid;
  const own = events.filter((e) => e.pid === pid && e.tid === tid && e.ph === "X");
  const tasks = [];
  for (const t of own.filter((e) => e.name === "ThreadControllerImpl::RunTask").sort((a, b) => a.ts - b.ts))
    if (!tasks.length || t.ts >= tasks.at(-1).ts + tasks.at(-1).dur) tasks.push(t);
  const at = (name, test = () => true) => own.filter((e) => e.name === name && test(e)).map((e) => e.ts).sort((a, b) => a - b);
  const inputs = at("EventDispatch", (e) => ["keydown", "input"].includes(e.args?.data?.type)), frames = at("Layerize");
  const drawnMarks = events.filter((e) => e.name === "response drawn" && e.ph !== "e" && e.pid === pid).map((e) => e.ts).sort((a, b) => a - b);
  const frame = [], response = [], painted = [];
  marks.forEach((mark, i) => {
    const input = inputs.find((t) => t > mark), next = marks[i + 1] ?? Infinity;
    if (!(input < next)) return;
    const sum = (until) => tasks.filter((t) => t.ts + t.dur > input && t.ts <= until).reduce((s, t) => s + t.dur, 0) / 1000;
    const first = frames.find((t) => t > input), drawnAt = drawnMarks.find((t) => t > input);
    const drawn = frames.find((t) => t > drawnAt);
    if (first < next) frame.push(sum(first));
    if (drawn < next) {
      response.push(sum(drawn));
      painted.push(frames.filter((t) => t > input && t <= drawn).length);
    }
  });
  return { frame, response, painted };
}

// A CSV's records: split at line feeds outside quotes.
function records(bytes) {
  const out = [];
  let quoted = false, start = 0;
  const text = bytes.toString("latin1");
  for (let i = 0; i < text.length; ++i) {
    if (text[i] === '"') quoted = !quoted;
    else if (text[i] === "\n" && !quoted) { out.push(text.slice(start, i)); start = i + 1; }
  }
  return out;
}
const lastField = (line) => line.slice(line.lastIndexOf(",") + 1);

try {
  // ---- Every width: no sideways scroll, every chart inside the window, the
  // response beside the series charts where there is room.
  for (const width of [320, 390, 768, 1280, 1920, 2560]) {
    const page = await open(width);
    await upload(page, prices);
    const layout = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      return {
        scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth,
        charts: ["prices", "result", "response"].map((id) => [id, box(id).left, box(id).right]),
        beside: box("response").left >= box("prices").right,
        sharp: ["prices", "result", "response"].every((id) => {
          const c = document.getElementById(id);
          return c.width === Math.round(c.clientWidth * devicePixelRatio);
        }),
      };
    });
    check(layout.scroll <= layout.client, `${width}px: no sideways scroll (${layout.scroll} <= ${layout.client})`);
    check(layout.charts.every(([, l, r]) => l >= 0 && r <= layout.client),
          `${width}px: every chart inside the window (${layout.charts.map(([id, l, r]) => `${id} ${l.toFixed(0)}-${r.toFixed(0)}`).join(", ")})`);
    check(layout.beside === width >= 1280, `${width}px: the response ${layout.beside ? "beside" : "below"} the series charts`);
    check(layout.sharp, `${width}px: the canvases' backing stores match their boxes`);
    await page.screenshot({ path: join(work, `width-${width}.png`), fullPage: true });
    if (width === 390) await page.screenshot({ path: join(work, "phone.png") });
    await page.close();
  }

  // High density: a phone at twice the pixels, and a window resized live.
  {
    const page = await browser.newPage();
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
    await page.goto(url);
    await settle(page);
    const backing = await page.$eval("#prices", (c) => [c.width, c.clientWidth]);
    check(backing[0] === 2 * backing[1], `at a pixel ratio of 2 the price chart has ${backing[0]} pixels across its ${backing[1]}`);
    await page.screenshot({ path: join(work, "phone-dpr2.png") });
    await page.setViewport({ width: 1400, height: 900, deviceScaleFactor: 1 });
    await page.waitForFunction(() => { const c = document.getElementById("prices"); return c.width === c.clientWidth && c.width > 700; });
    check(true, "resized from 390 px to 1400 px: the charts followed the window");
    await page.close();
  }

  const page = await open(1280);

  // ---- The tool's CSV for one setting.
  await upload(page, prices);
  await set(page, "#short", "7");
  await set(page, "#ratio", "5");
  check(Buffer.compare(await download(page), tool(["oscillator", "--short-period", "7", "--ratio", "5", prices])) === 0,
        "one setting: the download is the tool's output, byte for byte");
  const lines = await Promise.all([["prices", [31, 78, 121]], ["result", [181, 69, 27]], ["response", [181, 69, 27]]]
    .map(([id, colour]) => inked(page, id, colour)));
  check(lines.every((n) => n > 500), `the charts drew their lines (${lines.join(", ")} pixels of the lines' colours)`);
  const labels = await page.evaluate(() => ["prices", "result", "response"].map((id) => document.getElementById(id).getAttribute("aria-label")));
  check(/2024-01-01 to .*from [\d.]+ to [\d.]+/.test(labels[0]) && /short period 7, ratio 5/.test(labels[1]) &&
        /peak gain/.test(labels[2]), `the charts' text alternatives: ${labels.join(" | ")}`);
  await page.screenshot({ path: join(work, "fixture.png") });

  // ---- Newest first: the tool's warning, in the page's words; reversed,
  // the tool's --reverse output.
  await upload(page, newestFirst);
  const warning = await page.$eval("#order", (e) => (e.hidden ? "" : e.textContent));
  const toolSays = toolStderr(["oscillator", "--short-period", "7", "--ratio", "5", newestFirst])
    .split("\n").find((l) => l.includes("newest first")).replace("kestravane: warning: ", "");
  check(warning.includes(toolSays.replace("--reverse", "\"reverse (oldest first)\"")),
        `newest first: the page says "${warning}" (the tool: "${toolSays}")`);
  await page.screenshot({ path: join(work, "newest-first.png") });
  await page.click("#reverse");
  await page.waitForFunction(() => document.getElementById("order").hidden);
  await settle(page);
  check(Buffer.compare(await download(page), tool(["oscillator", "--short-period", "7", "--ratio", "5", "--reverse", newestFirst])) === 0,
        "reversed: the download is the tool's --reverse output, byte for byte");
  const firstLabel = await page.evaluate(() => document.getElementById("prices").getAttribute("aria-label"));
  check(firstLabel.includes("2023-10-02 to 2024-04-26"), `reversed, the time axis runs oldest first: ${firstLabel}`);
  await page.screenshot({ path: join(work, "reversed.png") });
  await page.click("#reverse");
  await upload(page, prices);

  // ---- Zoom, pan and double-click after an invalid setting: the price
  // chart redraws, the error stays on the page.
  await set(page, "#short", "0");
  const error = await page.$eval("#error", (e) => (e.hidden ? "" : e.textContent));
  check(error === "short period must be a positive integer of at most 2147483647, not '0'", `an invalid setting: "${error}"`);
  const before = await page.$eval("#prices", (c) => c.toDataURL());
  const box = await (await page.$("#prices")).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel({ deltaY: -300 });
  await page.waitForFunction((b) => document.getElementById("prices").toDataURL() !== b, { timeout: 3000 }, before).catch(() => {});
  const zoomed = await page.evaluate(() => window.kestravanePage.state.view);
  check(zoomed.end - zoomed.start < 260 && (await page.$eval("#prices", (c) => c.toDataURL())) !== before,
        `zoomed after the invalid setting: rows ${zoomed.start.toFixed(1)} to ${zoomed.end.toFixed(1)}, redrawn`);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 120, box.y + box.height / 2, { steps: 4 });
  await page.mouse.up();
  const panned = await page.evaluate(() => window.kestravanePage.state.view);
  check(panned.start < zoomed.start, `panned after the invalid setting: from row ${zoomed.start.toFixed(1)} to ${panned.start.toFixed(1)}`);
  await page.screenshot({ path: join(work, "invalid-zoomed.png") });
  await page.focus("#prices");
  await page.keyboard.press("0");
  const whole = await page.evaluate(() => window.kestravanePage.state.view);
  check(whole.start === 0 && whole.end === 260, "the 0 key shows the whole series");
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { clickCount: 2 });
  await set(page, "#short", "7");
  check(await page.$eval("#error", (e) => e.hidden), "a valid setting clears the error");

  // ---- Two settings: the second's result column is the tool's for it.
  await page.click("#add-second");
  await settle(page);
  await set(page, "#short2", "20");
  await set(page, "#ratio2", "3");
  const bothBytes = await download(page), both = bothBytes.toString("latin1").split("\n");
  check(Buffer.compare(bothBytes, tool(["oscillator", "--short-period", "7,20", "--ratio", "5,3", prices])) === 0,
        "two settings: the download is the tool's sweep of both, byte for byte");
  const first = tool(["oscillator", "--short-period", "7", "--ratio", "5", prices]).toString("latin1").split("\n");
  const second = tool(["oscillator", "--short-period", "20", "--ratio", "3", prices]).toString("latin1").split("\n");
  const header = first[0].slice(0, first[0].lastIndexOf(",") + 1) + "oscillator_7_5,oscillator_20_3";
  check(both.length === first.length && both[0] === header &&
        both.slice(1, -1).every((line, i) => line === `${first[i + 1]},${lastField(second[i + 1])}`),
        `two settings: ${both.length - 2} rows, the tool's output for 7/5 with its result for 20/3 appended (${both[0]})`);
  const twoColours = await Promise.all([[181, 69, 27], [43, 122, 75]].map((c) => inked(page, "result", c)));
  const twoCurves = await Promise.all([[181, 69, 27], [43, 122, 75]].map((c) => inked(page, "response", c)));
  check(twoColours.every((n) => n > 300) && twoCurves.every((n) => n > 200),
        `two settings drawn in two colours (${twoColours.join(", ")} pixels in the result chart, ${twoCurves.join(", ")} in the response's)`);
  await page.screenshot({ path: join(work, "two-settings.png") });
  await set(page, "#short2", "0");
  const secondError = await page.$eval("#error", (e) => (e.hidden ? "" : e.textContent));
  check(secondError === "second short period must be a positive integer of at most 2147483647, not '0'",
        `an invalid second setting: "${secondError}"`);
  await set(page, "#short2", "20");

  // ---- The address: the settings round-trip, back and forward move
  // between them.
  const address = await page.evaluate(() => location.hash);
  check(address === "#filter=oscillator&short=7&ratio=5&short2=20&ratio2=3&file=prices.csv", `the address: ${address}`);
  const reopened = await open(1280, 900, url + address);
  const boxes = await reopened.evaluate(() => ["filter", "short", "ratio", "short2", "ratio2"].map((id) => document.getElementById(id).value)
    .concat(document.getElementById("second").hidden, document.getElementById("status").textContent));
  check(boxes.slice(0, 6).join(" ") === "oscillator 7 5 20 3 false" && boxes[6].includes("prices.csv"),
        `the link reopens the settings: ${boxes.slice(0, 6).join(" ")}; "${boxes[6]}"`);
  await reopened.screenshot({ path: join(work, "link-reopened.png") });
  await reopened.close();
  await page.goBack();
  await page.waitForFunction(() => document.getElementById("short2").value === "20" && location.hash.includes("ratio2=4"));
  await page.goBack();
  await page.waitForFunction(() => document.getElementById("second").hidden);
  await page.goForward();
  await page.waitForFunction(() => !document.getElementById("second").hidden);
  check(true, "back and forward move between the settings");
  // The same for the high-pass filter, whose settings are the period alone.
  await page.select("#filter", "highpass");
  await settle(page);
  await set(page, "#period", "15");
  const highPass = (await download(page)).toString("latin1").split("\n");
  const period15 = tool(["highpass", "--period", "15", prices]).toString("latin1").split("\n");
  const period40 = tool(["highpass", "--period", "40", prices]).toString("latin1").split("\n");
  check(highPass[0].endsWith(",highpass_15,highpass_40") &&
        highPass.slice(1, -1).every((line, i) => line === `${period15[i + 1]},${lastField(period40[i + 1])}`),
        `two high-pass settings: the tool's output for period 15 with its result for 40 appended (${highPass[0]})`);
  // Keys with quotes, commas and line breaks, and a missing value: each
  // record of the tool's output, with the second's result appended.
  writeFileSync(join(work, "quoted.csv"),
                'Date,Note,Close\n2024-01-01,"a\nb",1.5\n2024-01-02,"c,""d""",1.25\n2024-01-03,plain,\n2024-01-04,"e\r\nf",2\n2024-01-05,x,2.5\n');
  await page.click("#skip");
  await upload(page, join(work, "quoted.csv"));
  const quoted = records(await download(page));
  const [at15, at40] = ["15", "40"].map((p) => records(tool(["highpass", "--period", p, "--missing", "skip", join(work, "quoted.csv")])));
  check(quoted.length === 6 && quoted.slice(1).every((r, i) => r === `${at15[i + 1]},${lastField(at40[i + 1])}`),
        `two settings, keys with quotes, commas and line breaks: ${JSON.stringify(quoted.slice(1, 3))}`);
  await page.click("#skip");
  await upload(page, prices);
  await page.select("#filter", "oscillator");
  await settle(page);
  await page.click("#remove-second");
  await settle(page);
  check(Buffer.compare(await download(page), tool(["oscillator", "--short-period", "7", "--ratio", "5", prices])) === 0,
        "the second setting removed: the download is the tool's output for one setting again");

  // ---- Errors speak of the page's controls.
  writeFileSync(join(work, "bad.csv"), "Date,Close\n2024-01-01,1.5\n2024-01-02,1.5x\n");
  writeFileSync(join(work, "missing.csv"), "Date,Close\n2024-01-01,1.5\n2024-01-02,null\n2024-01-03,1.25\n");
  writeFileSync(join(work, "two.csv"), "Date,close,Close\n2024-01-01,1.5,2\n");
  writeFileSync(join(work, "utf16.csv"), Buffer.from("\ufeffDate\tClose\r\n2024-01-01\t1.5\r\n", "utf16le"));
  writeFileSync(join(work, "all_missing.csv"), "Date,Close\n2024-01-01,null\n2024-01-02,\n");
  for (const [file, want] of [["bad.csv", "bad.csv: line 3, column 2 'Close': found '1.5x', which is not a number"],
                              ["missing.csv", "(\"skip missing values\" passes over missing values)"],
                              ["two.csv", "choose one with the \"value column\" box"],
                              ["utf16.csv", "UTF-16 (little-endian) text, and the page reads UTF-8"]]) {
    await upload(page, join(work, file));
    const message = await page.$eval("#error", (e) => (e.hidden ? "" : e.textContent));
    check(message.includes(want) && !/--\w/.test(message), `${file}: "${message}"`);
  }
  await page.screenshot({ path: join(work, "error.png") });
  // Nothing read: zoom, pan and a resize draw nothing and throw nothing.
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel({ deltaY: -300 });
  await page.setViewport({ width: 1000, height: 900 });
  await page.setViewport({ width: 1280, height: 900 });
  check(await page.$eval("#status", (e) => e.textContent === "utf16.csv: not read."), "a file not read leaves nothing shown");
  await page.click("#skip");
  await upload(page, join(work, "missing.csv"));
  check(await page.$eval("#status", (e) => e.textContent.includes("missing.csv: 2 values")), "skip missing values: the file loads");
  await upload(page, join(work, "all_missing.csv"));
  check(await page.$eval("#status", (e) => e.textContent.includes("Every value is missing")) &&
        Buffer.compare(await download(page), tool(["oscillator", "--short-period", "10", "--ratio", "4", "--missing", "skip",
                                                   join(work, "all_missing.csv")])) === 0,
        "every value missing and skipped: nothing charted, the download is the tool's output");
  await page.click("#skip");
  await page.type("#column", "3");
  await page.keyboard.press("Tab");
  await upload(page, join(work, "two.csv"));
  check(await page.$eval("#status", (e) => e.textContent.includes("two.csv: 1 values")), "the value column box chooses a column");
  await page.$eval("#column", (e) => { e.value = ""; });

  // Every row of the settings table, in the page's fields, through the
  // page's reading of them: no message where the settings are valid, else
  // the table's, each setting named by its field's label. (Read without
  // redrawing: measuring the response of a period near 2^31 takes seconds.)
  const fields = { period: "#period", short_period: "#short", ratio: "#ratio" };
  const names = {};
  for (const [name, id] of Object.entries(fields)) names[name] = await page.$eval(id, (e) => e.getAttribute("aria-label"));
  const cases = readFileSync(settingsCases, "utf8").split("\n").filter((line) => line && !line.startsWith("#"));
  const wrong = [];
  for (const row of cases) {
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
    const want = message.replace(/\{(\w+)\}/g, (_, name) => names[name]);
    if (shown !== want) wrong.push(`${settings}: said '${shown}', want '${want}'`);
  }
  check(cases.length > 0 && wrong.length === 0, `the settings table's ${cases.length} rows${wrong.length ? ": " + wrong.join("; ") : ""}`);
  await page.select("#filter", "oscillator");
  await set(page, "#short", "10");
  await set(page, "#ratio", "4");

  // ---- Keyboard and screen readers: every control reachable and named.
  const unnamed = await page.evaluate(() => [...document.querySelectorAll("input, select, button, canvas[tabindex]")]
    .filter((e) => e.offsetParent !== null || e.type === "file")
    .filter((e) => !(e.labels?.length || e.getAttribute("aria-label") || e.textContent.trim()) || e.tabIndex < 0)
    .map((e) => e.id));
  check(unnamed.length === 0, `every control is reachable and has a name${unnamed.length ? ": not " + unnamed.join(", ") : ""}`);
  await page.focus("#sample");
  const order = [];
  for (let i = 0; i < 20; ++i) {
    await page.keyboard.press("Tab");
    order.push(await page.evaluate(() => document.activeElement.id));
  }
  check(["file", "column", "skip", "reverse", "filter", "short-range", "short", "download", "add-second", "prices"]
    .every((id) => order.includes(id)), `tab order: ${order.join(" ")}`);

  // ---- Speed: the main thread's work for one setting change on 10^5 values
  // with two settings shown: the CPU time the kernel counts for the page's
  // renderer's main thread (the input event, the recompute, every chart,
  // the status text, style, layout and paint, and whatever else it does)
  // over a run of key presses on a slider, a quarter of a second apart, per
  // press. The response is measured by a worker, on another thread.
  const rows = ["time,close"];
  for (let i = 0, p = 10000; i < 100000; ++i) { p += ((i * 7919) % 61) - 30; rows.push(`${i},${(p / 100).toFixed(2)}`); }
  writeFileSync(join(work, "large.csv"), rows.join("\n") + "\n");
  await set(page, "#short", "8");
  await page.click("#add-second");
  await upload(page, join(work, "large.csv"));
  await page.focus("#short-range");
  const renderers = rendererThreads(browser.process().pid);
  const cpuBefore = renderers.map(runTime), presses = 24, pageMs = [];
  for (let i = 0; i < presses; ++i) {
    await page.keyboard.press("ArrowRight");
    await new Promise((done) => setTimeout(done, 250));
  }
  const busiest = Math.max(...renderers.map((r, i) => runTime(r) - cpuBefore[i]));
  pageMs.push(...(await page.evaluate(() => window.kestravanePage.state.times.slice(-24))));
  pageMs.sort((a, b) => a - b);
  const perPress = busiest / presses / 1e6;
  console.log(`10^5 values, two settings: the main thread's CPU time per setting change ${perPress.toFixed(1)} ms ` +
              `(${presses} changes); the page's own timer (recompute and series charts) says a median ${pageMs[presses >> 1].toFixed(1)} ms`);
  writeFileSync(join(work, "main-thread-ms.txt"), `${perPress}\n`);
  check(renderers.length > 0 && busiest > 0, `the renderers' main threads were found (${renderers.length})`);
  check(await page.$eval("#short", (e) => e.value === "32"), "each key press moved the setting");
  await page.screenshot({ path: join(work, "large.png") });

  // The same from a performance trace: the renderer's main thread's
  // top-level tasks, summed per change, from the task that dispatches the
  // key press or the input event to the painted frame that follows (the
  // recompute, the series charts, the status text, style, layout, paint);
  // and to the painted frame that shows the response (the same one where
  // its curve had been measured ahead, or came in time). Medians over the
  // changes: steps of the slider, then jumps (Page Up, whose curves are
  // measured ahead too; End and Home, whose curves are measured when
  // pressed; values typed in the box, which show at once and their
  // response a frame later).
  await page.evaluate(() => { window.kestravanePage.state.markResponses = true; });
  const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
  async function traced(what, changes, change) {
    await page.tracing.start({ categories: ["-*", "toplevel", "devtools.timeline", "disabled-by-default-devtools.timeline.frame",
                                            "blink.user_timing"] });
    for (let i = 0; i < changes; ++i) {
      await change(i);
      await new Promise((done) => setTimeout(done, 250));
    }
    const times = frameTimes(JSON.parse(new TextDecoder().decode(await page.tracing.stop())).traceEvents);
    console.log(`10^5 values, two settings, ${what}, from a trace: the main thread's tasks per setting change ` +
                `${median(times.frame).toFixed(1)} ms to the next frame, ${median(times.response).toFixed(1)} ms ` +
                `to the frame with the response, in ${median(times.painted)} painted frames ` +
                `(medians of ${times.frame.length} and ${times.response.length} of ${changes} changes)`);
    return times;
  }
  const mark = () => page.evaluate(() => performance.mark("change"));
  const steps = await traced("slider steps", presses, async () => { await mark(); await page.keyboard.press("ArrowRight"); });
  writeFileSync(join(work, "main-thread-trace-ms.txt"), `${median(steps.frame)} ${median(steps.response)}\n`);
  check(steps.frame.length > 0 && steps.response.length > 0, "the trace holds the changes and their frames");
  await set(page, "#short", "8");
  await page.focus("#short-range");
  await traced("Page Up", 8, async () => { await mark(); await page.keyboard.press("PageUp"); });
  await settle(page);
  // A tenth of the slider's range, 19.8, rounded to a whole step each time.
  check(await page.$eval("#short", (e) => e.value === "168"), "eight Page Up presses moved the setting from 8 to 168");
  // (Short periods no arrow or page step apart, so that no curve was
  // measured ahead.)
  await traced("End and Home on the ratio", 8, async (i) => {
    await set(page, "#short", String([13, 57, 101, 35, 79, 24, 68, 46][i]));
    await page.focus("#ratio-range");
    await mark();
    await page.keyboard.press(i % 2 ? "Home" : "End");
  });
  await settle(page);
  check(await page.$eval("#ratio", (e) => e.value === "1"), "End and Home moved the ratio to the slider's ends");
  const typed = [37, 91, 53, 142, 77, 119, 64, 185];
  await traced("values typed", typed.length, async (i) => {
    await mark();
    await page.$eval("#short", (e, v) => { e.value = v; e.dispatchEvent(new Event("input")); }, String(typed[i]));
  });
  await settle(page);

  check(problems.length === 0, `no console error, script error, failed request or request elsewhere${problems.length ? ": " + problems.join("; ") : ""}`);
} finally {
  await browser.close();
  server.close();
}
process.exit(failures ? 1 : 0);
