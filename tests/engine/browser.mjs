// A sample of the golden cases through the engine in Chromium (every eighth
// case, so every map type and size shows), compared with the stored results
// as golden.mjs compares them; one more case in a Web Worker; the key table
// and the page data reach the page.
//   node browser.mjs ENGINE.js SOURCE_DIR
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { caseConfig, maskStamps, readCases } from "./cases.mjs";
import { withEnginePage } from "./chromium.mjs";

const [enginePath, sourceDir] = process.argv.slice(2).map((p) => resolve(p));
const sha = (bytes) => createHash("sha256").update(Buffer.from(bytes)).digest("hex");
const golden = new Map(readFileSync(join(sourceDir, "tests/golden/golden.txt"), "utf8").trim().split("\n")
  .map((line) => [line.split(" ")[0], line.slice(line.indexOf(" ") + 1)]));
const recorded = (run) => {
  const hash = (name) => (run.files[name] ? sha(run.files[name]) : "-");
  return `status=${run.status} map=${hash("landloom.tavu map")} debug=${hash("debug.tavu map")} ` +
    `log=${sha(maskStamps(run.log))} out=${sha(run.stdout)}`;
};

const sample = readCases(join(sourceDir, "tests/golden/cases.txt")).filter((_, i) => i % 8 === 0)
  .map((c) => ({ ...c, ini: caseConfig(sourceDir, c) }));
const failures = [];

const { result, problems } = await withEnginePage(enginePath, async (page) => {
  const runs = await page.evaluate(async (cases) => {
    const out = [];
    for (const c of cases) {
      const r = await window.landloomEngine.generate({ ini: c.ini, seed: c.seed });
      out.push({ ...r, files: Object.fromEntries(Object.entries(r.files).map(([k, v]) => [k, Array.from(v)])) });
    }
    return out;
  }, sample);
  const inWorker = await page.evaluate((c) => new Promise((done, fail) => {
    const url = URL.createObjectURL(new Blob([window.workerSource], { type: "text/javascript" }));
    const worker = new Worker(url);
    worker.onmessage = (e) => { done(e.data); worker.terminate(); };
    worker.onerror = (e) => fail(new Error(`worker: ${e.message}`));
    worker.postMessage({ ini: c.ini, seed: c.seed });
  }), sample[1]);
  const extras = await page.evaluate(async (ini) => {
    const e = window.landloomEngine;
    const r = await e.generate({ ini, seed: 1 });
    const data = await e.pageData(r.files["landloom.tavu map"] ?? r.files["debug.tavu map"], "caption");
    // The run log's first line carries the page's clock, in its time zone.
    const stamp = r.log.slice(0, 19);
    const d = new Date();
    const pad = (n) => String(n).padStart(2, "0");
    const today = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
    return { keys: e.keys().length, types: e.mapTypes().length, width: data.width, stamp, today,
             ok: (await e.check(ini)).ok };
  }, sample[0].ini);
  return { runs, inWorker, extras };
});

failures.push(...problems);
sample.forEach((c, i) => {
  const got = recorded(result.runs[i]);
  if (got !== golden.get(c.name)) failures.push(`${c.name} in Chromium:\n  golden ${golden.get(c.name)}\n  engine ${got}`);
});
if (recorded(result.inWorker) !== golden.get(sample[1].name)) failures.push(`${sample[1].name} in a Web Worker differs`);
const x = result.extras;
if (x.keys !== 57 || x.types !== 10 || !x.width || !x.ok) failures.push(`tables or page data missing: ${JSON.stringify(x)}`);
if (!x.stamp.startsWith(x.today)) failures.push(`the run log's time stamp ${x.stamp} is not today (${x.today})`);

if (failures.length) {
  console.error(failures.join("\n"));
  process.exit(1);
}
console.log(`engine in Chromium: ${sample.length} golden cases on the page and one in a Web Worker equal the stored results`);
