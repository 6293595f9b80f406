// make bench-wasm: the time per map of the engine in node and in Chromium
// (a whole generate(): a fresh instance, the run, the files collected) beside
// the native process and the native generation alone, for every map type at
// map sizes 35, 100 and 230.  Seeds cycle through 1 to 5; each figure is the
// median of the means of RUNS / 5 rounds of the five seeds (the machine may
// be busy with other work).  Before any is measured, every case runs twice, so that
// the browser has compiled the code of every map type fully (it first runs
// WebAssembly with a quick compiler and recompiles what runs often).  Prints
// a Markdown table.
//   node bench.mjs ENGINE.js SOURCE_DIR NATIVE_BUILD_DIR [RUNS]
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { caseConfig } from "../../tests/engine/cases.mjs";
import { withEnginePage } from "../../tests/engine/chromium.mjs";

const [enginePath, sourceDir, buildDir] = process.argv.slice(2, 5).map((p) => resolve(p));
const RUNS = Number(process.argv[5] || 25);
const WARM = 2;
const SIZES = [35, 100, 230];
const types = readFileSync(join(sourceDir, "tools/maps.txt"), "utf8").split("\n")
  .find((l) => l.startsWith("types ")).split(/\s+/).slice(1).filter(Boolean);
const cases = types.flatMap((type) => SIZES.map((size) => ({ type, size, ini: caseConfig(sourceDir, { type, size, keys: [] }) })));
const seedOf = (i) => (i % 5) + 1;
const ROUNDS = Math.max(1, Math.floor(RUNS / 5));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Native: the timer of bench/wasm/native_timer.cpp in a scratch folder.
const work = mkdtempSync(join(tmpdir(), "landloom-bench-wasm-"));
for (const c of cases) {
  writeFileSync(join(work, "bench.ini"), c.ini);
  const [processMs, generationMs] = execFileSync(join(buildDir, "landloom-native-timer"),
    [join(buildDir, "landloom"), "bench.ini", String(RUNS)], { cwd: work, encoding: "utf8" }).trim().split(" ").map(Number);
  Object.assign(c, { processMs, generationMs });
}
rmSync(work, { recursive: true, force: true });

// node.
const engine = await import(pathToFileURL(enginePath).href);
for (const c of cases) for (let i = 0; i < WARM; ++i) await engine.generate({ ini: c.ini, seed: seedOf(i) });
for (const c of cases) {
  const means = [];
  for (let r = 0; r < ROUNDS; ++r) {
    const start = performance.now();
    for (let i = 0; i < 5; ++i) await engine.generate({ ini: c.ini, seed: seedOf(i) });
    means.push((performance.now() - start) / 5);
  }
  c.nodeMs = median(means);
}

// Chromium.
const { result } = await withEnginePage(enginePath, (page) => page.evaluate(async (list, rounds, warm) => {
  const times = [];
  for (const c of list) for (let i = 0; i < warm; ++i) await window.landloomEngine.generate({ ini: c.ini, seed: (i % 5) + 1 });
  for (const c of list) {
    const means = [];
    for (let r = 0; r < rounds; ++r) {
      const start = performance.now();
      for (let i = 0; i < 5; ++i) await window.landloomEngine.generate({ ini: c.ini, seed: i + 1 });
      means.push((performance.now() - start) / 5);
    }
    times.push(means.sort((a, b) => a - b)[Math.floor(means.length / 2)]);
  }
  return times;
}, cases.map((c) => ({ ini: c.ini })), ROUNDS, WARM));
cases.forEach((c, i) => { c.chromiumMs = result[i]; });

const f = (ms) => ms.toFixed(2);
console.log("| map type | size | native process | native generation | node | Chromium | Chromium / native generation |");
console.log("|---|---:|---:|---:|---:|---:|---:|");
for (const c of cases)
  console.log(`| ${c.type} | ${c.size} | ${f(c.processMs)} | ${f(c.generationMs)} | ${f(c.nodeMs)} | ${f(c.chromiumMs)} | ` +
              `${(c.chromiumMs / c.generationMs).toFixed(2)} |`);
const worst = Math.max(...cases.map((c) => c.chromiumMs / c.generationMs));
console.log(`\nms per map, median of ${ROUNDS} rounds of seeds 1 to 5; worst Chromium / native generation: ${worst.toFixed(2)}`);
