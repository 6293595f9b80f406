// Every golden case through the engine in node: the configuration that
// tools/golden.sh gives the native program, then the same fields it records
// (status, map, debug map, run log with its time stamps removed, standard
// output) compared with tests/golden/golden.txt.  With a native landloom
// given, each case also runs natively and the standard error, the whole
// standard output, the files left and the log lines (time stamps masked) must
// match too.  The engine puts one instance back to a new instance's state for
// every request, so the whole set runs a second time in that same instance and
// must give the same results again, with the run logs' time stamps the local
// time of the run (tests/engine/run.sh runs it in a zone away from UTC); and a
// first batch of cases requested all at once (each then gets an instance of
// its own) must give what the passes give.
//   node golden.mjs ENGINE.js SOURCE_DIR [NATIVE_LANDLOOM]
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { caseConfig, maskStamps, readCases } from "./cases.mjs";

const [enginePath, sourceDir, native] = process.argv.slice(2).map((p) => resolve(p));
// Counts the instances the engine makes.
let instancesMade = 0;
const Instance = WebAssembly.Instance;
WebAssembly.Instance = function (...args) {
  ++instancesMade;
  return new Instance(...args);
};
const engine = await import(pathToFileURL(enginePath).href);

const sha = (bytes) => createHash("sha256").update(bytes).digest("hex");
const golden = new Map(
  readFileSync(join(sourceDir, "tests/golden/golden.txt"), "utf8").trim().split("\n").map((line) => {
    const [name, ...fields] = line.split(" ");
    return [name, fields.join(" ")];
  }));

function recorded(run) {
  const hash = (name) => (run.files[name] ? sha(run.files[name]) : "-");
  return `status=${run.status} map=${hash("landloom.tavu map")} debug=${hash("debug.tavu map")} ` +
    `log=${sha(maskStamps(run.log))} out=${sha(run.stdout)}`;
}

function nativeRun(ini, seed) {
  const dir = mkdtempSync(join(tmpdir(), "landloom-engine-native-"));
  try {
    writeFileSync(join(dir, "cfg.ini"), ini);
    const r = spawnSync(native, ["-g", "-a", "-i", "cfg.ini", `-${seed}`], { cwd: dir });
    const files = {};
    for (const name of readdirSync(dir))
      if (name !== "cfg.ini" && name !== "landloom.log") files[name] = readFileSync(join(dir, name));
    return { status: r.status, stdout: r.stdout.toString(), stderr: r.stderr.toString(),
             log: readFileSync(join(dir, "landloom.log"), "utf8"), files };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The run log's time stamps as times, each of which must lie within the run.
const STAMP = /^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2}): /gm;
function stampsOutside(log, from, to) {
  const outside = [];
  for (const [text, ...parts] of log.matchAll(STAMP)) {
    const [y, mo, d, h, mi, sec] = parts.map(Number);
    const t = new Date(y, mo - 1, d, h, mi, sec).getTime();
    if (t < Math.floor(from / 1000) * 1000 || t > to) outside.push(text.trim());
  }
  return outside;
}

const cases = readCases(join(sourceDir, "tests/golden/cases.txt"));
const failures = [];
const firstPass = new Map();
const batch = cases.slice(0, 8);
const batchRuns = await Promise.all(batch.map((c) => engine.generate({ ini: caseConfig(sourceDir, c), seed: c.seed })));
const madeForBatch = instancesMade;
for (const pass of [1, 2]) {
  for (const c of cases) {
    // The engine's configuration is named landloom.ini; the golden tool's is
    // cfg.ini, and the run log records neither name, so the two compare.
    const ini = caseConfig(sourceDir, c);
    const from = Date.now();
    const run = await engine.generate({ ini, seed: c.seed });
    const outside = stampsOutside(run.log, from, Date.now());
    if (outside.length) failures.push(`${c.name}: time stamps not of the run's local time: ${outside[0]}`);
    const got = recorded(run);
    if (pass === 2) {
      if (got !== firstPass.get(c.name)) failures.push(`${c.name}: the second pass differs`);
      continue;
    }
    firstPass.set(c.name, got);
    if (!golden.has(c.name)) failures.push(`${c.name}: no golden result`);
    else if (golden.get(c.name) !== got) failures.push(`${c.name}:\n  golden ${golden.get(c.name)}\n  engine ${got}`);
    if (!native) continue;
    const n = nativeRun(ini, c.seed);
    const same = (what, a, b) => { if (a !== b) failures.push(`${c.name}: ${what} differs from the native run`); };
    same("standard error", run.stderr, n.stderr);
    same("standard output", run.stdout, n.stdout);
    same("run log", maskStamps(run.log), maskStamps(n.log));
    same("the files left", Object.keys(run.files).sort().join("|"), Object.keys(n.files).sort().join("|"));
    for (const name of Object.keys(n.files))
      if (run.files[name] && Buffer.compare(Buffer.from(run.files[name]), n.files[name]) !== 0)
        failures.push(`${c.name}: "${name}" differs from the native run`);
  }
}
batch.forEach((c, i) => {
  if (recorded(batchRuns[i]) !== firstPass.get(c.name)) failures.push(`${c.name}: requested at once, it differs`);
});
if (madeForBatch < 2) failures.push(`the first ${batch.length} requests, made at once, shared an instance`);
if (instancesMade !== madeForBatch)
  failures.push(`the two passes made ${instancesMade - madeForBatch} instances; one kept instance should serve them all`);
if (failures.length) {
  console.error(failures.join("\n"));
  console.error(`engine golden: ${failures.length} differences in ${cases.length} cases`);
  process.exit(1);
}
console.log(`engine golden: ${cases.length} cases equal the stored results${native ? " and the native runs" : ""}, ` +
            `twice in one instance`);
