// landloom workbench: every key of a map type as a control, the map redrawn
// as the user types, and a search for the fairest seed on every core.
//
// How a change becomes a picture:
//   1. a control's text is checked by the reader's rule (numberProblem /
//      textProblem); a refused text stays in its control, marked, and is not
//      used;
//   2. the accepted values are written into the configuration text
//      (effectiveText: the sample, a preset or a loaded file with only the
//      changed lines rewritten), and the page address is updated;
//   3. the engine's worker runs the real generator on that text and seed,
//      exactly as `landloom -g -a -i landloom.ini -SEED`; changes made while a
//      run is in flight are gathered into one run of the newest values, and
//      a result is shown only if no newer change was made meanwhile;
//   4. the map (or, when the run ends without one, the debug map with the
//      generator's message and the picker's hint) is drawn by landloom-view's
//      own map view from the engine's page data.
//
// Everything from outside — the address, a loaded or dropped file — reaches
// the page only through the same checks as typing, and is only ever set as
// text (textContent, value), never as markup.

import { MAP_SIZES, hashToState, stateToHash } from "./url_state.js";
import {
  effectiveText,
  numberProblem,
  sectionKeys,
  selectedMapType,
  splitComment,
  splitLines,
  textProblem,
} from "./ini_text.js";
/* global mountMapView, tileFacts */

const MAX_FILE_BYTES = 4 * 1024 * 1024;
const CONFIG_NAME = "landloom.ini";
const DEBUG_MAP = "debug.tavu map";
const NEXT_SEEDS_LIMIT = 1000;

const $ = (id) => document.getElementById(id);
const readJson = (id) => JSON.parse($(id).textContent);

// --- the engine, in a worker ------------------------------------------------

const ENGINE_FUNCTIONS = ["generate", "keys", "check", "score", "pageData", "mapTypes", "rank", "hint"];

function workerUrl() {
  const source = readJson("engine-source") + "\n" + readJson("worker-source");
  return URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
}

// One worker and its pending requests.
function startWorker(url) {
  const worker = new Worker(url);
  const pending = new Map();
  let next = 1;
  worker.onmessage = (event) => {
    const { id, ok, value, error, progress } = event.data;
    const entry = pending.get(id);
    if (!entry) return;
    if (progress) {
      if (entry.onProgress) entry.onProgress(progress);
      return;
    }
    pending.delete(id);
    if (ok) entry.resolve(value);
    else entry.reject(Object.assign(new Error(error.message), { status: error.status }));
  };
  worker.onerror = (event) => {
    for (const entry of pending.values()) entry.reject(new Error(event.message || "the engine's worker stopped"));
    pending.clear();
  };
  const call = (op, args, onProgress) =>
    new Promise((resolve, reject) => {
      const id = next++;
      pending.set(id, { resolve, reject, onProgress });
      worker.postMessage({ id, op, args });
    });
  return { worker, call };
}

const engineUrl = workerUrl();
const main = startWorker(engineUrl);
// The engine as scripts and tests see it: the same functions, answered by the worker.
const landloomEngine = Object.fromEntries(ENGINE_FUNCTIONS.map((name) => [name, (...args) => main.call(name, args)]));
window.landloomEngine = landloomEngine;
// For scripts driving the page: the configuration and seed the map shown was made from.
window.landloomWorkbench = {
  ini: () => currentIni(),
  seed: () => state.seed,
};

// --- page state ---------------------------------------------------------------

const sample = readJson("sample-ini");
const presets = readJson("presets");
const state = {
  base: sample,             // the configuration text the form edits
  baseName: "the shipped sample",
  fromFile: false,          // whether `base` came from the user (then it is saved as it was)
  type: "",
  seed: 1,
  changes: {},              // key -> value text, for keys whose value differs from the base
  keyTable: new Map(),      // key name -> the engine's record
  types: [],                // the engine's map types
  request: 0,               // number of the newest run asked for
  lastRun: null,            // {seed, ini, run, ms}
};

// The key lines of one section of a text, by key (first line of each key),
// remembered for the last few texts and sections: the form asks for them for
// every key at every change.
const keyLineCache = [];
function keyLines(text, type) {
  for (const entry of keyLineCache) if (entry.type === type && entry.text === text) return entry.lines;
  const lines = new Map();
  for (const k of sectionKeys(splitLines(text), type)) {
    if (!lines.has(k.key)) lines.set(k.key, { first: k, active: undefined });
    if (k.active && lines.get(k.key).active === undefined) lines.get(k.key).active = k;
  }
  keyLineCache.unshift({ text, type, lines });
  keyLineCache.length = Math.min(keyLineCache.length, 8);
  return lines;
}

function setState(name) {
  document.body.dataset.state = name;
}

// The default of `key` for the chosen type: the value the sample's commented
// line shows, else the key table's.
function defaultOf(type, key) {
  const entry = keyLines(sample, type).get(key);
  const line = entry && entry.first;
  const info = state.keyTable.get(key) || {};
  if (line && !line.active) return line.value;
  if (line) {
    const note = splitComment(line.comment).note;
    const m = /built-in default ([0-9]+)/.exec(note);
    if (m) return m[1];
  }
  return info.default !== undefined && info.default !== null ? String(info.default) : "";
}

// The value of `key` that the base configuration gives the chosen type.
function baseValue(key) {
  const entry = keyLines(state.base, state.type).get(key);
  return entry && entry.active ? entry.active.value : defaultOf(state.type, key);
}

function valueOf(key) {
  return key in state.changes ? state.changes[key] : baseValue(key);
}

function isTextKey(key) {
  const info = state.keyTable.get(key);
  return info ? info.type === "text" : key === "mapfile";
}

const quotedKeys = {
  has: (key) => isTextKey(key),
};

function currentIni() {
  return effectiveText(state.base, state.type, state.changes, quotedKeys);
}

function mapfileName() {
  return valueOf("mapfile") || "landloom.tavu map";
}

// The keys the chosen type reads, in the order of its section of the sample.
function keysOfType(type) {
  const listed = [...keyLines(sample, type).keys()];
  const seen = new Set(listed);
  for (const [name, info] of state.keyTable) {
    if (!seen.has(name) && Array.isArray(info.mapTypes) && info.mapTypes.includes(type)) listed.push(name);
  }
  return listed;
}

function reads(type, key) {
  return keysOfType(type).includes(key);
}

// The reason a value typed for `key` is refused, or "".
function problemOf(key, text) {
  const info = state.keyTable.get(key);
  if (!info) return `${key}: unknown key`;
  if (isTextKey(key)) return textProblem(text, key);
  return numberProblem(text, key, Number(info.min), Number(info.max));
}

// --- the form -------------------------------------------------------------------

const controls = new Map();  // key -> {row, input, problem}

function option(value, text) {
  const o = document.createElement("option");
  o.value = value;
  o.textContent = text;
  return o;
}

function describe(type) {
  const info = state.types.find((t) => t.name === type);
  if (!info) return "";
  let text = `${info.looks}. Players: ${info.players}.`;
  if (info.finishes === false) text += " This map type never finishes: every run ends without a map.";
  // Where the map type places your start apart by design, it says so, and
  // names the setting that gives an even start where one does.
  if (info.human_start) text += ` Your start: ${info.human_start}.`;
  if (info.even_setting) text += ` For an even start set ${info.even_setting}${info.even_start ? `: it ${info.even_start}` : ""}.`;
  return text;
}

function fillTypeMenu() {
  const menu = $("map_type");
  for (const t of state.types) {
    menu.append(option(t.name, t.finishes === false ? `${t.name} (never finishes)` : t.name));
  }
  const sizes = $("map_size");
  for (const s of MAP_SIZES) sizes.append(option(String(s), String(s)));
  const presetMenu = $("preset");
  for (const name of Object.keys(presets).sort()) presetMenu.append(option(name, name));
}

function keyRow(key) {
  const info = state.keyTable.get(key) || {};
  const entry = keyLines(sample, state.type).get(key);
  const line = entry && entry.first;
  const parts = line ? splitComment(line.comment) : { meaning: info.meaning || "", range: "", note: "" };
  const row = document.createElement("div");
  row.className = isTextKey(key) ? "key text-key" : "key";
  const id = `key-${key}`;
  const label = document.createElement("label");
  label.htmlFor = id;
  label.textContent = key;
  const input = document.createElement("input");
  input.type = "text";
  input.id = id;
  input.name = key;
  input.autocomplete = "off";
  if (!isTextKey(key)) input.inputMode = "numeric";
  const reset = document.createElement("button");
  reset.type = "button";
  reset.className = "reset";
  reset.textContent = "\u21ba";
  reset.title = `reset ${key} to ${baseValue(key)}`;
  reset.setAttribute("aria-label", `reset ${key}`);
  const meaning = document.createElement("div");
  meaning.className = "meaning";
  const range = isTextKey(key) ? "" : `${info.min} to ${info.max}`;
  // The sample's own remark ("required here; at least ...") where it has one, else the default.
  const remark = parts.note && !/default/.test(parts.note) ? ` (${parts.note})` : "";
  meaning.textContent =
    [parts.meaning || info.meaning, range].filter(Boolean).join("; ") +
    (remark || `; default ${defaultOf(state.type, key)}`);
  const problem = document.createElement("div");
  problem.className = "problem";
  problem.id = `${id}-problem`;
  problem.setAttribute("role", "alert");
  problem.hidden = true;
  input.setAttribute("aria-describedby", `${problem.id}`);
  row.append(label, input, reset, meaning, problem);
  if (isTextKey(key)) row.append();
  input.addEventListener("input", () => typed(key, input.value));
  reset.addEventListener("click", () => resetKey(key));
  controls.set(key, { row, input, problem, reset });
  return row;
}

// The top controls (size, opponents) are the keys' own controls.
function bindTopControl(key, element) {
  const problem = document.createElement("p");
  problem.className = "problem";
  problem.hidden = true;
  problem.setAttribute("role", "alert");
  element.after(problem);
  element.addEventListener(element.tagName === "SELECT" ? "change" : "input", () => typed(key, element.value));
  controls.set(key, { row: element.closest(".field"), input: element, problem, reset: null });
}

function buildKeyControls() {
  for (const [key, c] of controls) if (c.reset) controls.delete(key);
  const box = $("keys");
  box.replaceChildren();
  const heading = document.createElement("h2");
  heading.textContent = `[${state.type}] keys`;
  box.append(heading);
  for (const key of keysOfType(state.type)) {
    if (key === "map_size" || key === "comp_opponents") continue;
    box.append(keyRow(key));
  }
  $("opponents-field").hidden = !reads(state.type, "comp_opponents");
  showValues();
}

function showValues() {
  for (const [key, c] of controls) {
    if (document.activeElement !== c.input || c.input.tagName === "SELECT") c.input.value = valueOf(key);
    markChanged(key);
  }
  $("map_type").value = state.type;
  $("seed").value = String(state.seed);
  $("type-looks").textContent = describe(state.type);
  $("source-note").textContent = `Editing ${state.baseName}.`;
}

function markChanged(key) {
  const c = controls.get(key);
  if (!c) return;
  const isChanged = key in state.changes;
  if (c.row) c.row.classList.toggle("changed", isChanged);
  if (c.reset) c.reset.disabled = !isChanged;
}

// What a key's control says under it: its own refusal of the text typed
// (the value is then not used), else what landloom-pick's checks of the whole
// configuration say of the key (the value is used, and may stop every run).
const keyNotes = new Map();

function showProblem(key, text) {
  const c = controls.get(key);
  if (!c) return;
  c.refused = text !== "";
  const shown = c.refused ? text : keyNotes.get(key) || "";
  c.problem.textContent = shown;
  c.problem.hidden = shown === "";
  c.input.setAttribute("aria-invalid", c.refused ? "true" : "false");
}

function showKeyNotes(problems) {
  const before = [...keyNotes.keys()];
  keyNotes.clear();
  for (const p of problems) {
    if (!p || !p.key || !p.message) continue;
    for (const key of String(p.key).split(/\s+/)) if (!keyNotes.has(key)) keyNotes.set(key, p.message.trim());
  }
  for (const key of new Set([...before, ...keyNotes.keys()])) {
    const c = controls.get(key);
    if (c && !c.refused) showProblem(key, "");
  }
}

function typed(key, text) {
  const why = problemOf(key, text);
  showProblem(key, why);
  if (why) return;  // the run keeps the last accepted value
  const value = text.trim();
  if (value === baseValue(key)) delete state.changes[key];
  else state.changes[key] = value;
  markChanged(key);
  changed();
}

function resetKey(key) {
  delete state.changes[key];
  showProblem(key, "");
  const c = controls.get(key);
  if (c) c.input.value = baseValue(key);
  markChanged(key);
  changed();
}

function chooseType(type) {
  // A change of type keeps the values typed for keys both types read.
  const kept = {};
  for (const [key, value] of Object.entries(state.changes)) if (reads(type, key)) kept[key] = value;
  state.type = type;
  state.changes = kept;
  buildKeyControls();
  changed();
}

// --- address ------------------------------------------------------------------

// The keys whose value differs from the sample's for this type: what a link
// must carry to give the same map in another browser.
function differencesFromSample() {
  const inSample = keyLines(sample, state.type);
  const out = {};
  for (const key of keysOfType(state.type)) {
    const entry = inSample.get(key);
    const sampleValue = entry && entry.active ? entry.active.value : defaultOf(state.type, key);
    const value = valueOf(key);
    if (value !== sampleValue) out[key] = value;
  }
  return out;
}

function writeAddress() {
  const hash = stateToHash({
    type: state.type,
    size: Number(valueOf("map_size")),
    seed: state.seed,
    changes: differencesFromSample(),
  });
  if (location.hash !== hash) history.replaceState(null, "", hash);
}

function readAddress() {
  const accepts = (type, key, value) => {
    if (!state.keyTable.has(key)) return `the address names "${key}", which is no key`;
    if (type && !reads(type, key)) return `the address sets ${key}, which ${type} does not read`;
    return problemOf(key, value);
  };
  const { state: from, dropped } = hashToState(location.hash, state.types.map((t) => t.name), accepts);
  if (from.type === undefined && from.size === undefined && from.seed === undefined) return dropped;
  state.base = sample;
  state.baseName = "the shipped sample with the keys of the page address";
  state.fromFile = false;
  state.type = from.type || selectedMapType(splitLines(sample));
  if (from.seed !== undefined) state.seed = from.seed;
  state.changes = {};
  const wanted = { ...from.changes };
  if (from.size !== undefined) wanted.map_size = String(from.size);
  for (const [key, value] of Object.entries(wanted)) if (value !== baseValue(key)) state.changes[key] = value;
  return dropped;
}

// --- runs ---------------------------------------------------------------------

// Every change gets the next request number.  One run is in flight at a
// time; changes made meanwhile are gathered into one run of the newest
// values as soon as it ends, and a result is shown only while its request is
// still the newest, so an older map never covers a newer change.
let inFlight = false;
let checkedIni = "";

function changed() {
  ++state.request;
  setState("running");
  // The run starts as soon as this event is handled; the address is written
  // once its map is shown.
  if (!inFlight) queueMicrotask(runNewest);
}

async function runNewest() {
  if (inFlight) return;
  inFlight = true;
  try {
    let done = -1;
    while (done !== state.request) {
      done = state.request;
      await runOnce(done);
    }
  } finally {
    inFlight = false;
  }
  checkCrossKeys();
}

// A worker of its own for landloom-pick's checks, so that a check never
// stands between a change and its run.
let checkWorker = null;
function checker() {
  if (!checkWorker) checkWorker = startWorker(engineUrl);
  return checkWorker;
}

// landloom-pick's checks of the configuration (cross-key limits among them),
// asked after the map is shown.
async function checkCrossKeys() {
  const ini = currentIni();
  if (ini === checkedIni) return;
  checkedIni = ini;
  let verdict;
  try {
    verdict = await checker().call("check", [ini, state.type]);
  } catch {
    return;
  }
  if (ini !== currentIni()) return;
  const box = $("cross-problems");
  const lines = [];
  if (verdict && verdict.ok === false && verdict.message) lines.push(readerMessage(verdict));
  for (const p of (verdict && verdict.problems) || []) {
    const text = typeof p === "string" ? p : p.message;
    if (text && !lines.includes(text.trim())) lines.push(text.trim());
  }
  box.textContent = lines.join("\n");
  box.hidden = lines.length === 0;
  showKeyNotes((verdict && verdict.problems) || []);
  // No seed can help a configuration that landloom stops before its first draw.
  const everySeedFails = ((verdict && verdict.problems) || []).some((p) => p.kind === "generator_limit");
  if (everySeedFails && state.lastRun && state.lastRun.run.status !== 0) {
    $("try-next").hidden = true;
    $("outcome-hint").textContent += " Every seed ends so with these values: change the keys marked in the form.";
  }
}

function caption(seed) {
  return `${state.type} \u00b7 map size ${valueOf("map_size")} \u00b7 seed ${seed}`;
}

// One run; `toShow` also asks for what the page shows of it (page data,
// reason and hint) in the same message to the worker.
async function generateShown(seed, toShow) {
  const ini = currentIni();
  const started = performance.now();
  let result;
  if (toShow) {
    const args = { ini, seed, mapfile: mapfileName(), debugName: DEBUG_MAP, caption: caption(seed) };
    result = await main.call("show", args);
  } else {
    result = { run: await landloomEngine.generate({ ini, seed }) };
  }
  return { seed, ini, ...result, ms: performance.now() - started };
}

async function runOnce(request) {
  $("run-status").textContent = "generating\u2026";
  let result;
  try {
    result = await generateShown(state.seed, true);
  } catch (error) {
    if (request !== state.request) return;
    showOutcome(`The engine failed: ${error.message}`, "", true);
    setState("done");
    return;
  }
  if (request !== state.request) return;  // a newer change is on its way
  try {
    await show(result, request);
  } catch (error) {
    console.error(error);
    showOutcome(`The page could not show the run of seed ${state.seed}: ${error.message}`, "", true);
    setState("done");
  }
}

let view = null;
let shownData = null;

const LAYERS = ["rivers", "resources", "starts", "grid"];

// The map view of landloom-view's page, with its legend, debug notice and
// the tile panel; made once, then given each new map.
function mountView(data) {
  const layers = {};
  for (const name of LAYERS) layers[name] = $(`layer-${name}`).checked;
  $("caption").replaceChildren();
  return mountMapView($("map-box"), data, {
    layers,
    legend: $("legend-body"),
    legendNote: $("legend-note"),
    caption: $("caption"),
    onHover: showTile,
    onView: (v) => {
      $("zoom-level").textContent = `zoom ${Math.round(v.scale * 10) / 10} px/tile`;
    },
  });
}

function showTile(loc) {
  if (!shownData || loc === null || loc === undefined) return;
  const body = $("tile-facts").querySelector("tbody");
  body.replaceChildren();
  for (const fact of tileFacts(shownData, loc)) {
    const tr = document.createElement("tr");
    const th = document.createElement("th");
    th.scope = "row";
    th.textContent = fact.label;
    const td = document.createElement("td");
    td.id = `tile-${fact.field}`;
    td.textContent = fact.text;
    tr.append(th, td);
    body.append(tr);
  }
}

async function show(result, request) {
  const { run, seed, ms } = result;
  const mapName = mapfileName();
  const map = run.files[mapName];
  const debug = run.files[DEBUG_MAP];
  const bytes = run.status === 0 && map ? map : debug;
  let { data, why } = result;
  try {
    if (data === undefined && bytes) data = await landloomEngine.pageData(bytes, caption(seed), bytes === debug ? DEBUG_MAP : mapName);
    if (why === undefined && run.status !== 0) why = await landloomEngine.hint(run, state.type);
  } catch {
    why = null;
  }
  if (request !== state.request) return;
  const drawStart = performance.now();
  if (data) {
    shownData = data;
    if (view) view.update(data);
    else view = mountView(data);
  } else if (view) {
    view.destroy();
    view = null;
  }
  const drawMs = performance.now() - drawStart;
  // Once the first map is on the screen, the search's workers start and warm
  // up, so that they are ready before the first search is asked for.
  if (!pool) setTimeout(searchPool, 0);
  state.lastRun = result;
  if (!bytes) $("caption").textContent = caption(seed) + " \u00b7 no map";
  $("timing").textContent = `run and page data ${ms.toFixed(1)} ms \u00b7 view ${drawMs.toFixed(1)} ms`;
  $("command").textContent = `landloom -i ${CONFIG_NAME} -${seed}`;
  $("save-map").disabled = !(run.status === 0 && map);
  if (run.status === 0) {
    showOutcome(`Map written: ${mapName} (status 0).`, "", false);
  } else {
    // landloom-pick's reading of the run (the reason some runs only log), then what landloom printed.
    const reason = why && why.reason ? why.reason : "";
    const printed = generatorMessage(run);
    const message = reason && !printed.includes(reason) ? `${reason}\n${printed}` : printed;
    showOutcome(`No map for seed ${seed} (status ${run.status}): ${message}`, (why && why.hint) || "", true);
  }
  $("run-status").textContent = "";
  writeAddress();
  setState("done");
}

// The generator's own words for why a run ended without a map: what it
// wrote on the terminal, else the last line of its run log (some reasons are
// logged only).
function generatorMessage(run) {
  const terminal = (String(run.stdout || "") + String(run.stderr || "")).trim();
  if (terminal) return terminal;
  const lines = String(run.log || "").split("\n").map((l) => l.trim()).filter(Boolean);
  return lines.length ? lines[lines.length - 1] : "the run ended without a message";
}

function showOutcome(message, hint, failed) {
  $("outcome").classList.toggle("failed", failed);
  $("outcome-message").textContent = message;
  $("outcome-hint").textContent = hint ? `Hint: ${hint}` : "";
  $("try-next").hidden = !failed;
}

// "Try the next seeds until one finishes": one run after another from the
// next seed on, shown when one gives a map; the button stops it.
let tryingNext = false;
async function tryNextSeeds() {
  if (tryingNext) {
    tryingNext = false;
    return;
  }
  tryingNext = true;
  $("try-next").textContent = "Stop trying";
  const request = ++state.request;
  setState("running");
  let seed = state.seed;
  for (let n = 0; n < NEXT_SEEDS_LIMIT && tryingNext && request === state.request; ++n) {
    seed = (seed + 1) & 0xffff;
    $("run-status").textContent = `trying seed ${seed}\u2026`;
    const result = await generateShown(seed);
    if (request !== state.request) break;
    if (result.run.status === 0 || n === NEXT_SEEDS_LIMIT - 1 || !tryingNext) {
      state.seed = seed;
      $("seed").value = String(seed);
      writeAddress();
      await show(result, request);
      if (result.run.status !== 0 && n === NEXT_SEEDS_LIMIT - 1) {
        $("outcome-hint").textContent += ` (${NEXT_SEEDS_LIMIT} seeds tried without a map)`;
      }
      break;
    }
  }
  tryingNext = false;
  $("try-next").textContent = "Try the next seeds until one finishes";
}

// --- seed field -------------------------------------------------------------------

function setSeed(seed) {
  state.seed = ((seed % 65536) + 65536) % 65536;
  $("seed").value = String(state.seed);
  showProblem("seed", "");
  changed();
}

function seedTyped(text) {
  const t = text.trim();
  const ok = /^[0-9]{1,5}$/.test(t) && Number(t) <= 65535;
  const c = controls.get("seed");
  c.problem.textContent = ok ? "" : "a seed is a number from 0 to 65535";
  c.problem.hidden = ok;
  c.input.setAttribute("aria-invalid", ok ? "false" : "true");
  if (!ok) return;
  state.seed = Number(t);
  changed();
}

// --- loading and saving ---------------------------------------------------------

// Where in a refused file the reader stopped: the line it names, else the
// line of the key its message names (within the selected section).
function refusedLine(text, verdict) {
  if (verdict.line) return verdict.line;
  const key = /"([^"]+)"/.exec(String(verdict.message || "").replace(/^"[^"]*": /, ""));
  if (!key) return 0;
  const lines = splitLines(text);
  const found = sectionKeys(lines, selectedMapType(lines)).find((k) => k.key === key[1]);
  return found ? found.line + 1 : 0;
}

// The reader's message without the name the engine gave the file.
function readerMessage(verdict) {
  return String((verdict && verdict.message) || "the file was refused").trim().replace(/^"landloom\.ini": /, "");
}

async function loadText(name, text) {
  let verdict;
  try {
    verdict = await landloomEngine.check(text, "");
  } catch (error) {
    verdict = { ok: false, message: error.message };
  }
  if (!verdict || verdict.ok === false) {
    const line = verdict ? refusedLine(text, verdict) : 0;
    const where = line ? `${name}, line ${line}` : name;
    showOutcome(`${where} was not loaded: ${readerMessage(verdict)}`, "The form keeps what it held.", true);
    $("try-next").hidden = true;
    return false;
  }
  const type = selectedMapType(splitLines(text));
  if (!state.types.some((t) => t.name === type)) {
    showOutcome(`${name} was not loaded: its [map_type] names no map type of landloom.`, "", true);
    $("try-next").hidden = true;
    return false;
  }
  state.base = text;
  state.baseName = name;
  state.fromFile = true;
  state.type = type;
  state.changes = {};
  buildKeyControls();
  changed();
  return true;
}

function loadFile(file) {
  if (!file) return;
  if (file.size > MAX_FILE_BYTES) {
    showOutcome(
      `${file.name} was not loaded: ${file.size} bytes is more than a configuration needs (the workbench reads files up to ${MAX_FILE_BYTES / 1024 / 1024} MiB).`,
      "The form keeps what it held.",
      true,
    );
    $("try-next").hidden = true;
    return;
  }
  file.text().then((text) => loadText(file.name, text));
}

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name.split("/").pop();
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function saveIni() {
  download(CONFIG_NAME, currentIni(), "text/plain");
}

function saveMap() {
  const r = state.lastRun;
  if (!r) return;
  const name = mapfileName();
  const map = r.run.files[name] || r.run.files[name.split("/").pop()];
  if (map) download(name, map, "application/octet-stream");
}

function savePng() {
  const canvas = $("map-box").querySelector("canvas");
  if (!canvas) return;
  const base = mapfileName().split("/").pop().replace(/\.tavu map$/, "");
  canvas.toBlob((blob) => blob && download(`${base || "map"}-${state.seed}.png`, blob, "image/png"), "image/png");
}

function choosePreset(name) {
  if (!name || !(name in presets)) return;
  if (Object.keys(state.changes).length && !window.confirm("Replace the changed keys with the preset?")) {
    $("preset").value = "";
    return;
  }
  state.base = presets[name];
  state.baseName = `the preset ${name}`;
  state.fromFile = false;
  state.type = selectedMapType(splitLines(presets[name]));
  state.changes = {};
  buildKeyControls();
  changed();
}

// --- the fairest seed -------------------------------------------------------------

let search = null;
let pool = null;

// The search's workers, one per core, made once (when the first map has been
// shown, or by the first search) and kept: each has the engine's compiled
// module and a warm instance when a search starts.
function searchPool() {
  if (!pool) {
    const cores = Math.max(1, navigator.hardwareConcurrency || 2);
    pool = Array.from({ length: cores }, () => startWorker(engineUrl));
    const compiled = main.call("module", []).catch(() => undefined);
    const warm = { ini: currentIni(), mapfile: mapfileName(), seed: state.seed };
    // Each worker also makes a few maps of one of the medium presets, so
    // that the code of every map type is warm (the workers share it) before
    // its first search, not only the code of the type on the screen.
    const mediums = Object.keys(presets).filter((name) => name.endsWith("-medium")).sort();
    pool.forEach((w, k) => {
      const other = mediums.length ? presets[mediums[k % mediums.length]] : "";
      compiled.then((module) => w.call("warm", { module, ...warm, other })).catch(() => {});
    });
  }
  return pool;
}

function searchBounds() {
  const read = (id) => (/^[0-9]{1,5}$/.test($(id).value.trim()) ? Number($(id).value.trim()) : NaN);
  const from = read("search-from");
  const to = read("search-to");
  const keep = read("search-keep");
  if (!(from <= 65535 && to <= 65535 && from <= to)) return { problem: "seeds are numbers from 0 to 65535, the first not above the second" };
  if (!(keep >= 1 && keep <= 100)) return { problem: "keep 1 to 100 best seeds" };
  return { from, to, keep };
}

async function startSearch() {
  const bounds = searchBounds();
  if (bounds.problem) {
    $("search-note").textContent = bounds.problem;
    return;
  }
  const ini = currentIni();
  const type = state.type;
  const mapfile = mapfileName();
  const seeds = [];
  for (let s = bounds.from; s <= bounds.to; ++s) seeds.push(s);
  const workers = searchPool().slice(0, Math.max(1, seeds.length));
  const cores = workers.length;
  const results = [];
  const started = performance.now();
  search = { workers, cancelled: false };
  $("search-start").disabled = true;
  $("search-cancel").disabled = false;
  $("search-progress").max = seeds.length;
  $("search-progress").value = 0;
  $("search-note").textContent = `running on ${cores} workers\u2026`;
  // Every worker gets its seeds at once, every cores-th from its own first
  // (interleaved, so that a stretch of costly seeds is spread over all of
  // them and the shares end at about the same time), and sends what it has
  // made every tenth of a second and at its end: the page's thread, which
  // draws the progress, never keeps a worker waiting for its next seeds.
  const progress = () => {
    $("search-progress").value = results.length;
  };
  const drive = async (w, k) => {
    const mine = seeds.filter((_, i) => i % cores === k);
    const last = await w.call("search", { ini, mapfile, seeds: mine }, (part) => {
      results.push(...part);
      progress();
    });
    results.push(...last);
    progress();
  };
  try {
    await Promise.all(workers.map(drive));
  } catch (error) {
    $("search-note").textContent = `the search stopped: ${error.message}`;
  }
  const cancelled = search.cancelled;
  search = null;
  $("search-start").disabled = false;
  $("search-cancel").disabled = true;
  // Under a second in milliseconds (a search of 200 seeds takes some 50 ms).
  const elapsed = performance.now() - started;
  const took = elapsed < 1000 ? `${Math.round(elapsed)} ms` : `${(elapsed / 1000).toFixed(1)} s`;
  await showSearch(results, bounds.keep, cancelled, took, type, ini);
}

async function showSearch(results, keep, cancelled, took, type, ini) {
  results.sort((a, b) => a.seed - b.seed);
  const finished = results.filter((r) => r.status === 0);
  let ranked = finished;
  try {
    ranked = await landloomEngine.rank(finished);
  } catch {
    ranked = finished;
  }
  const best = ranked.slice(0, keep);
  const body = $("search-best").querySelector("tbody");
  body.replaceChildren();
  for (const r of best) {
    const tr = document.createElement("tr");
    tr.tabIndex = 0;
    const s = r.score || {};
    for (const cell of [r.seed, s.fairness, s.human_gap, s.closest, s.river_tiles]) {
      const td = document.createElement("td");
      td.textContent = cell === undefined || cell === null ? "\u2013" : String(cell);
      tr.append(td);
    }
    const pickSeed = () => {
      for (const row of body.children) row.classList.remove("shown");
      tr.classList.add("shown");
      if (ini === currentIni()) setSeed(r.seed);
    };
    tr.addEventListener("click", pickSeed);
    tr.addEventListener("keydown", (e) => {
      if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        pickSeed();
      }
    });
    body.append(tr);
  }
  $("search-best").hidden = best.length === 0;
  $("search-note").textContent =
    `${cancelled ? "cancelled: " : ""}${results.length} seeds in ${took}, ${finished.length} finished` +
    (best.length ? `; the best is seed ${best[0].seed}` : "");
  showFailures(results.filter((r) => r.status !== 0));
}

function showFailures(failures) {
  const groups = new Map();
  for (const f of failures) {
    const reason = f.reason || `status ${f.status}`;
    if (!groups.has(reason)) groups.set(reason, { seeds: [], hint: f.hint || "" });
    groups.get(reason).seeds.push(f.seed);
  }
  const box = $("search-failures");
  box.replaceChildren();
  const sorted = [...groups.entries()].sort((a, b) => b[1].seeds.length - a[1].seeds.length);
  for (const [reason, { seeds, hint }] of sorted) {
    const div = document.createElement("div");
    div.className = "failure";
    const count = document.createElement("span");
    count.className = "count";
    count.textContent = `${seeds.length} \u00d7 `;
    const text = document.createElement("span");
    text.textContent = reason;
    div.append(count, text);
    if (hint) {
      const p = document.createElement("p");
      p.className = "note";
      p.textContent = `Hint: ${hint}`;
      div.append(p);
    }
    box.append(div);
  }
}

function cancelSearch() {
  if (!search) return;
  search.cancelled = true;
  for (const w of search.workers) w.worker.postMessage({ op: "stop" });
}

// --- start ---------------------------------------------------------------------

function wire() {
  $("map_type").addEventListener("change", (e) => chooseType(e.target.value));
  bindTopControl("map_size", $("map_size"));
  bindTopControl("comp_opponents", $("comp_opponents"));
  const seedProblem = document.createElement("p");
  seedProblem.className = "problem";
  seedProblem.hidden = true;
  $("seed").closest(".field").append(seedProblem);
  controls.set("seed", { row: null, input: $("seed"), problem: seedProblem, reset: null });
  $("seed").addEventListener("input", (e) => seedTyped(e.target.value));
  $("seed").addEventListener("keydown", (e) => {
    if (e.key === "ArrowUp") setSeed(state.seed + 1);
    else if (e.key === "ArrowDown") setSeed(state.seed - 1);
  });
  $("seed-prev").addEventListener("click", () => setSeed(state.seed - 1));
  $("seed-next").addEventListener("click", () => setSeed(state.seed + 1));
  $("seed-random").addEventListener("click", () => setSeed(crypto.getRandomValues(new Uint16Array(1))[0]));
  $("try-next").addEventListener("click", tryNextSeeds);
  $("preset").addEventListener("change", (e) => choosePreset(e.target.value));
  $("load").addEventListener("click", () => $("load-file").click());
  $("load-file").addEventListener("change", (e) => {
    loadFile(e.target.files[0]);
    e.target.value = "";
  });
  $("save-ini").addEventListener("click", saveIni);
  $("save-map").addEventListener("click", saveMap);
  $("save-png").addEventListener("click", savePng);
  $("reset-all").addEventListener("click", () => {
    state.changes = {};
    for (const key of controls.keys()) if (key !== "seed") showProblem(key, "");
    showValues();
    changed();
  });
  $("copy-command").addEventListener("click", () => {
    const text = $("command").textContent;
    if (navigator.clipboard) navigator.clipboard.writeText(text).catch(() => {});
  });
  for (const name of LAYERS) {
    $(`layer-${name}`).addEventListener("change", (e) => view && view.setLayer(name, e.target.checked));
  }
  $("zoom-in").addEventListener("click", () => view && view.zoomBy(1.25));
  $("zoom-out").addEventListener("click", () => view && view.zoomBy(0.8));
  $("zoom-fit").addEventListener("click", () => view && view.fit());
  $("search-start").addEventListener("click", startSearch);
  $("search-cancel").addEventListener("click", cancelSearch);
  let depth = 0;
  document.addEventListener("dragenter", (e) => {
    e.preventDefault();
    if (++depth === 1) $("drop-cover").hidden = false;
  });
  document.addEventListener("dragleave", () => {
    if (--depth <= 0) {
      depth = 0;
      $("drop-cover").hidden = true;
    }
  });
  document.addEventListener("dragover", (e) => e.preventDefault());
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    depth = 0;
    $("drop-cover").hidden = true;
    const file = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    loadFile(file);
  });
  window.addEventListener("hashchange", () => {
    const dropped = readAddress();
    buildKeyControls();
    changed();
    if (dropped.length) $("source-note").textContent += ` Not taken from the address: ${dropped.join("; ")}.`;
  });
}

async function start() {
  setState("running");
  const [keys, types] = await Promise.all([landloomEngine.keys(), landloomEngine.mapTypes()]);
  for (const k of keys) state.keyTable.set(k.name, k);
  state.types = types;
  fillTypeMenu();
  wire();
  state.type = selectedMapType(splitLines(sample));
  const dropped = readAddress();
  buildKeyControls();
  if (dropped.length) $("source-note").textContent += ` Not taken from the address: ${dropped.join("; ")}.`;
  changed();
}

start().catch((error) => {
  showOutcome(`The workbench could not start: ${error.message}`, "", true);
  setState("done");
});
