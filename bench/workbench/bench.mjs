// How fast the workbench answers, in headless Chromium (a benchmark, not a
// timed test):
//  - from a key change to the redrawn map, every map type at map size 230
//    (the key is the map file's name: the whole run, page data and drawing
//    are redone, and the map is one that finishes);
//  - "fairest of 1-200" at map size 100 for every map type that finishes,
//    beside landloom-pick on the same configuration, seeds and number of jobs.
//   node bench/workbench/bench.mjs PAGE.html LANDLOOM_PICK [CHANGES] [SEARCHES]
// Prints a Markdown table.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { cpus, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromiumLaunchOptions } from "../../tests/viewer/browser/chromium.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../../tests/viewer/browser/package.json"));
const puppeteer = require("puppeteer-core");
const [pagePath, pick] = process.argv.slice(2, 4).map((p) => resolve(p));
const CHANGES = Number(process.argv[4] || 12);
const SEARCHES = Number(process.argv[5] || 5);
const TYPES = ["Navigation_required", "Hard_fight", "Micronesia", "Mountains", "Desert", "Arctic",
               "The_big_river", "Great_Plains", "Volcano_Islands", "Fjords"];

const profile = mkdtempSync(join(tmpdir(), "landloom-bench-chromium-"));
const browser = await puppeteer.launch(chromiumLaunchOptions(profile, { defaultViewport: { width: 1920, height: 1080 } }));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const done = (page, timeout = 60000) =>
  page.waitForFunction(() => document.body.dataset.state === "done", { timeout, polling: "raf" });

// One "fairest of 1-200" from the click to the table of its results, timed in
// the page (an observer sees the end at once), in milliseconds.
const searchOnce = (page) => page.evaluate(async () => {
  document.querySelector("#search-from").value = "1";
  document.querySelector("#search-to").value = "200";
  const button = document.getElementById("search-start");
  const note = document.getElementById("search-note");
  const t0 = performance.now();
  button.click();
  await new Promise((ready) => {
    const observer = new MutationObserver(() => {
      if (button.disabled || !note.textContent.includes("seeds in")) return;
      observer.disconnect();
      ready();
    });
    observer.observe(document.body, { attributes: true, childList: true, characterData: true, subtree: true });
  });
  return performance.now() - t0;
});

const rows = [];
try {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(pagePath).href);
  await done(page);
  const cores = await page.evaluate(() => navigator.hardwareConcurrency);
  for (const type of TYPES) {
    await page.select("select[name=map_type]", type);
    await done(page);
    await page.select("select[name=map_size]", "230");
    await done(page);
    // A seed that finishes, so that a map (not a debug map) is redrawn.
    for (let seed = 1; seed < 60; ++seed) {
      const finished = await page.evaluate((s) => {
        const input = document.querySelector("input[name=seed]");
        input.value = String(s);
        input.dispatchEvent(new Event("input"));
        return true;
      }, seed);
      await done(page);
      if (finished && (await page.$eval("#outcome-message", (e) => e.textContent.startsWith("Map written")))) break;
    }
    const times = [];
    for (let i = 0; i < CHANGES; ++i) {
      times.push(await page.evaluate(async (name) => {
        const input = document.querySelector(`input[name=${name}]`);
        const t0 = performance.now();
        input.value = input.value === "a.tavu map" ? "b.tavu map" : "a.tavu map";
        input.dispatchEvent(new Event("input"));
        // Done is seen at once (an observer, not a poll); the map view draws in
        // the next animation frame, before this frame callback of ours.
        await new Promise((ready) => {
          const observer = new MutationObserver(() => {
            if (document.body.dataset.state !== "done") return;
            observer.disconnect();
            requestAnimationFrame(() => ready());
          });
          observer.observe(document.body, { attributes: true, attributeFilter: ["data-state"] });
        });
        return performance.now() - t0;
      }, "mapfile"));
    }
    const row = { type, redraw: median(times), redrawMax: Math.max(...times) };
    if (type !== "Fjords") {
      await page.select("select[name=map_size]", "100");
      await done(page);
      const ini = await page.evaluate(() => window.landloomWorkbench.ini());
      const dir = mkdtempSync(join(tmpdir(), "landloom-bench-pick-"));
      writeFileSync(join(dir, "landloom.ini"), ini);
      const pickOnce = () => {
        const p0 = performance.now();
        execFileSync(pick, ["-i", "landloom.ini", "--seeds", "1-200", "--jobs", String(cores), "--keep", "5"],
                     { cwd: dir, stdio: "ignore" });
        return performance.now() - p0;
      };
      // The first search of a map type, then SEARCHES more, each beside a
      // run of landloom-pick (in turn, so that both see the same machine).
      row.firstSearch = await searchOnce(page);
      const searches = [], picks = [];
      for (let i = 0; i < SEARCHES; ++i) {
        searches.push(await searchOnce(page));
        picks.push(pickOnce());
      }
      row.search = median(searches);
      row.pick = median(picks);
      rmSync(dir, { recursive: true, force: true });
    }
    rows.push(row);
    process.stderr.write(`${type}: ${JSON.stringify(row)}\n`);
  }
  console.log(`Workbench in headless Chromium (${cores} workers, ${cpus().length} cores; ${CHANGES} changes and ` +
              `${SEARCHES} searches per type)\n`);
  console.log("| map type | key change → redrawn map, size 230 (median / max) | fairest of 1–200, size 100 (first / median) " +
              "| landloom-pick, same jobs (median) | ratio of medians |");
  console.log("|---|---:|---:|---:|---:|");
  for (const r of rows) {
    const search = r.search === undefined ? "–" : `${r.firstSearch.toFixed(0)} / ${r.search.toFixed(0)} ms`;
    const pickTime = r.pick === undefined ? "–" : `${r.pick.toFixed(0)} ms`;
    const ratio = r.search === undefined ? "–" : `${(r.search / r.pick).toFixed(2)}×`;
    console.log(`| ${r.type} | ${r.redraw.toFixed(1)} / ${r.redrawMax.toFixed(1)} ms | ${search} | ${pickTime} | ${ratio} |`);
  }
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
