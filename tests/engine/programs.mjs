// The engine's answers against the native companion programs on a table of
// maps (every map type, debug maps, maps with rivers, a map holding every
// special resource): score equals landloom-pick's --json scores and start
// positions, pageData the data landloom-view's interactive page embeds, rank
// the picker's order of its kept maps, hint its reason and hint of a failed
// seed.  Then check's verdicts, the misuse of the functions, and the modes of
// the files a run leaves.
//   node programs.mjs ENGINE.js SOURCE_DIR BUILD_DIR (landloom, landloom-pick, landloom-view)
import { spawnSync } from "node:child_process";
import { isDeepStrictEqual } from "node:util";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { caseConfig } from "./cases.mjs";

const [enginePath, sourceDir, buildDir] = process.argv.slice(2).map((p) => resolve(p));
const engine = await import(pathToFileURL(enginePath).href);
const pickExe = join(buildDir, "landloom-pick"), viewExe = join(buildDir, "landloom-view");

const failures = [];
const expect = (ok, message) => { if (!ok) failures.push(message); };
const sameJson = (what, a, b) =>
  expect(isDeepStrictEqual(a, b), `${what}:\n  engine ${JSON.stringify(a).slice(0, 400)}\n  native ${JSON.stringify(b).slice(0, 400)}`);

function inDir(body) {
  const dir = mkdtempSync(join(tmpdir(), "landloom-engine-programs-"));
  try { return body(dir); } finally { rmSync(dir, { recursive: true, force: true }); }
}

function run(exe, args, cwd) {
  const r = spawnSync(exe, args, { cwd, encoding: "utf8" });
  if (r.error) throw r.error;
  return r;
}

// landloom-pick --json on the configuration for the seeds first..last.
function pickJson(ini, first, last, keep = 1, by = "fairness") {
  return inDir((dir) => {
    writeFileSync(join(dir, "cfg.ini"), ini);
    const r = run(pickExe, ["-i", "cfg.ini", "--seeds", `${first}-${last}`, "--keep", String(keep), "--jobs", "2",
                            "--rank", by, "--json"], dir);
    return JSON.parse(r.stdout);
  });
}

// The JSON landloom-view embeds in its page for the map under `name`.
function viewData(bytes, name, caption) {
  return inDir((dir) => {
    writeFileSync(join(dir, name), bytes);
    run(viewExe, [name, "-o", "page.html", "--caption", caption], dir);
    const page = readFileSync(join(dir, "page.html"), "utf8");
    const m = /<script id="map-data" type="application\/json">([\s\S]*?)<\/script>/.exec(page);
    return m ? JSON.parse(m[1]) : null;
  });
}

// The maps: name, map type, size, seed, extra keys; what each one shows.
const MAPS = [
  ["Navigation_required", 100, 1], ["Hard_fight", 100, 1], ["Micronesia", 100, 1], ["Mountains", 100, 1],
  ["Desert", 100, 1], ["Arctic", 100, 1], ["The_big_river", 100, 1], ["Great_Plains", 100, 1],
  ["Volcano_Islands", 100, 1],
  ["Fjords", 100, 1],           // always a debug map, with rivers
  ["Hard_fight", 35, 1],        // a debug map with unassigned tiles
  ["Desert", 35, 1],            // rivers and every special resource
  ["Great_Plains", 230, 2],     // the largest grid
];

let sawEverySpecial = false, sawRiver = false, sawDebug = false;
for (const [type, size, seed] of MAPS) {
  const label = `${type} ${size} seed ${seed}`;
  const ini = caseConfig(sourceDir, { type, size, keys: [] });
  const r = await engine.generate({ ini, seed });
  const name = r.status === 0 ? "landloom.tavu map" : "debug.tavu map";
  const bytes = r.files[name];
  if (!bytes) { failures.push(`${label}: no "${name}"`); continue; }
  const caption = `${type} · seed ${seed}`;
  const data = await engine.pageData(bytes, caption, name);
  sameJson(`${label}: page data`, data, viewData(bytes, name, caption));
  sawDebug ||= data.debug;
  sawRiver ||= data.tiles.flags.some((f) => f & 1);
  sawEverySpecial ||= [1, 2, 3, 4].every((s) => data.tiles.special.includes(s));
  const scored = await engine.score(bytes, ini);
  if (r.status === 0) {
    const native = pickJson(ini, seed, seed);
    const { ok, start_positions, ...scores } = scored;
    expect(ok, `${label}: score refused the map`);
    sameJson(`${label}: scores`, scores, native.seeds[0].score);
    sameJson(`${label}: start positions`, start_positions, native.kept[0].start_positions);
  }
}
expect(sawDebug && sawRiver && sawEverySpecial, "the table lacks a debug map, a river or a map with every special resource");

{
  // The picker's order of eight maps, and its reason and hint for failed seeds.
  const ini = caseConfig(sourceDir, { type: "Great_Plains", size: 35, keys: [] });
  const native = pickJson(ini, 1, 8, 8);
  const results = [];
  for (let seed = 1; seed <= 8; ++seed) {
    const r = await engine.generate({ ini, seed });
    if (r.status === 0) results.push({ seed, score: await engine.score(r.files["landloom.tavu map"]) });
  }
  sameJson("rank by fairness", (await engine.rank(results)).map((x) => x.seed), native.kept.map((k) => k.seed));
  for (const by of ["human_gap", "closest", "land"])
    sameJson(`rank by ${by}`, (await engine.rank(results, by)).map((x) => x.seed),
             pickJson(ini, 1, 8, 8, by).kept.map((k) => k.seed));
  for (const [type, size] of [["Navigation_required", 35], ["Hard_fight", 35], ["Arctic", 35]]) {
    const cfg = caseConfig(sourceDir, { type, size, keys: [] });
    const n = pickJson(cfg, 1, 1);
    const h = await engine.hint(await engine.generate({ ini: cfg, seed: 1 }), type);
    sameJson(`${type} ${size}: reason and hint`, h, { reason: n.failures[0].reason, hint: n.failures[0].hint });
  }
}

// check: the reader's verdict and the picker's problems.  Where check says
// landloom stops before generating, landloom itself stops so, with that
// message; where it says landloom goes on, landloom generates.
function nativeVerdict(ini) {
  return inDir((dir) => {
    writeFileSync(join(dir, "landloom.ini"), ini);
    const r = run(join(buildDir, "landloom"), ["-g", "-a", "-i", "landloom.ini", "-1"], dir);
    return { status: r.status, said: r.stdout + r.stderr };
  });
}
const sample = caseConfig(sourceDir, { type: "Desert", size: 100, keys: [] });
const micronesia = caseConfig(sourceDir, { type: "Micronesia", size: 100, keys: ["land_percentage=0"] });
const CHECKS = [
  // configuration, type, ok, status, a problem's kind (or "")
  [sample, "", true, 0, ""],
  [sample.replace("map_size = 100", "map_size = 36"), "", false, 43, "not_a_map_size"],
  [sample + "mountain_stripe_uncnd = 3\n", "", false, 44, "unknown_key"],
  [sample + "lake_percentage = 101\n", "", false, 44, "out_of_range"],
  [sample + "island_dist = 900\n", "", true, 0, "not_read"],
  [sample.replace("[Desert]", "[Arctic]"), "Arctic", true, 0, ""],
  [micronesia, "", false, undefined, "generator_limit"],
  ["[map_type]\nmap_type = Nowhere\n", "", false, 44, "unknown_map_type"],
  ["[map_type]\nmap_type = Desert\n[Desert]\nmap_size\n", "", false, 1, "reader"],
];
for (const [ini, type, ok, status, kind] of CHECKS) {
  const c = await engine.check(ini, type);
  const label = `check(…${JSON.stringify(ini.slice(-30))}, ${JSON.stringify(type)})`;
  expect(c.ok === ok && (status === undefined || c.status === status), `${label}: ok ${c.ok} status ${c.status} (${c.message})`);
  if (kind) expect(c.problems.some((p) => p.kind === kind), `${label}: no ${kind} problem: ${JSON.stringify(c.problems)}`);
  if (type) continue;  // landloom has no --type
  const n = nativeVerdict(ini);
  if (c.status !== 0) {
    // A generator limit is explained in the picker's words, quoting landloom's.
    const said = kind === "generator_limit" ? /"([^"]*)"/.exec(c.message)[1] : c.message.trim();
    expect(n.status === c.status && n.said.includes(said),
           `${label}: check says ${c.status} "${c.message.trim()}", landloom ended ${n.status}: ${n.said.trim()}`);
  } else {
    expect(n.status === 0 || n.status === 19, `${label}: check accepts, landloom ended ${n.status}: ${n.said.trim()}`);
  }
}

// Misuse rejects with an Error carrying the usage status; a generator failure resolves.
const MISUSE = [
  ["generate without a configuration", () => engine.generate({ seed: 1 })],
  ["a seed of 65536", () => engine.generate({ ini: sample, seed: 65536 })],
  ["a seed of 1.5", () => engine.generate({ ini: sample, seed: 1.5 })],
  ["score of a string", () => engine.score("not bytes")],
  ["pageData of nothing", () => engine.pageData()],
  ["rank of an object", () => engine.rank({})],
  ["rank of a list holding null", () => engine.rank([null])],
  ["check of a number", () => engine.check(7)],
];
for (const [what, call] of MISUSE) {
  try {
    await call();
    failures.push(`${what}: resolved`);
  } catch (e) {
    expect(e instanceof Error && e.status === 11 && e.message, `${what}: rejected with ${e}`);
  }
}
// The files a run leaves, by the configured map file name.
for (const [mapfile, listed] of [["x.tavu map", "x.tavu map"], ["/tmp/x.tavu map", "/tmp/x.tavu map"],
                                 ["landloom.ini", "landloom.ini"]]) {
  const r = await engine.generate({ ini: sample.replace(/^mapfile = .*$/m, `mapfile = "${mapfile}"`), seed: 1 });
  expect(r.status === 0 && Object.keys(r.files).join("|") === listed && r.files[listed].length === 16824,
         `mapfile "${mapfile}": status ${r.status}, files ${Object.keys(r.files)}`);
}
const missing = await engine.generate({ ini: "[map_type]\nmap_type = Desert\n[Desert]\nmap_size = 36\n", seed: 1 });
expect(missing.status === 43 && missing.stdout.includes("Invalid map size"), `an invalid map size: ${JSON.stringify(missing)}`);
const bad = await engine.score(new Uint8Array(10));
expect(bad.ok === false && bad.reason, `score of 10 bytes: ${JSON.stringify(bad)}`);

// The modes of the files a run leaves, in the module's own file system (the
// module built beside the engine file), against a native run under umask 022.
{
  const glue = readFileSync(join(dirname(enginePath), "landloom-module.js"), "utf8");
  const wasm = await WebAssembly.compile(readFileSync(join(dirname(enginePath), "landloom-module.wasm")));
  const create = new Function(`${glue}\nreturn createLandloomModule;`)();
  for (const [type, size] of [["Desert", 35], ["Hard_fight", 35]]) {
    const ini = caseConfig(sourceDir, { type, size, keys: [] });
    const m = await create({
      noInitialRun: true,
      preRun: [(mod) => mod.FS.init(null, () => {}, () => {})],
      instantiateWasm(imports, receive) { receive(new WebAssembly.Instance(wasm, imports), wasm); return {}; },
    });
    m.FS.writeFile("/landloom.ini", ini);
    try { m.callMain(["-g", "-a", "-i", "landloom.ini", "-1"]); } catch (e) { if (e.name !== "ExitStatus") throw e; }
    const modes = inDir((dir) => {
      writeFileSync(join(dir, "landloom.ini"), ini);
      spawnSync("sh", ["-c", `umask 022 && exec "$0" -g -a -i landloom.ini -1`, join(buildDir, "landloom")], { cwd: dir });
      return readdirSync(dir).filter((f) => f !== "landloom.ini").map((f) => [f, statSync(join(dir, f)).mode & 0o777]);
    });
    for (const [name, mode] of modes) {
      const got = m.FS.stat(`/${name}`).mode & 0o777;
      expect(got === mode, `${type} ${size}: "${name}" has mode ${got.toString(8)} in the module, ${mode.toString(8)} natively`);
    }
    expect(modes.length >= 2, `${type} ${size}: the native run left ${modes.length} files`);
  }
}

if (failures.length) {
  console.error(failures.join("\n"));
  process.exit(1);
}
console.log(`engine programs: ${MAPS.length} maps scored and drawn as the native programs do; rank, hint, check and misuse hold`);
