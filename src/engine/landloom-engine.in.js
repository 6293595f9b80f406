// landloom-engine.js: the landloom map generator as an ES module for pages,
// Web Workers and node.  It is the same C++ code as the native programs,
// compiled to WebAssembly: the same configuration and seed give the same map,
// byte for byte.  Nothing is fetched: the module's bytes are inlined below.
//
//   import * as engine from "./landloom-engine.js";
//   const run = await engine.generate({ini, seed: 1234});
//   run.status, run.stdout, run.stderr, run.log, run.files["landloom.tavu map"]
//
// Every request starts from the state of a new instance: the module is
// compiled once, and each generate, check, score, pageData, rank or hint
// runs in an instance put back to where a new one starts (see withInstance),
// because the generator keeps its run in global state and ends through exit().
//
// The README's "The engine in the browser" section documents every function.
//
// This file is the template; src/engine/assemble.mjs puts emscripten's code
// for the module (which defines createLandloomModule), its bytes and the two
// tables in the places marked below.

/* global createLandloomModule */
/*@GLUE@*/

const WASM_BASE64 = "@WASM_BASE64@";
const KEY_TABLE = /*@KEY_TABLE@*/ [];
const MAP_TYPE_TABLE = /*@MAP_TYPE_TABLE@*/ [];

// The folder of the in-memory file system where a run works.
const WORK = "/work";
const CONFIG_NAME = "landloom.ini";
const LOG_NAME = "landloom.log";
// The generator's status for a usage error; misuse of this module's functions
// is reported with it too.
const USAGE_STATUS = 11;

let compiled = null;
const utf8 = new TextDecoder();

function bytesOfBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function misuse(message) {
  const error = new Error(message);
  error.status = USAGE_STATUS;
  return error;
}

// Compiles the module once; `wasm` (bytes or a compiled WebAssembly.Module)
// replaces the inlined bytes when given before the first request.
export function init(wasm) {
  if (wasm instanceof WebAssembly.Module) compiled = Promise.resolve(wasm);
  else if (wasm) compiled = WebAssembly.compile(wasm);
  else if (!compiled) compiled = WebAssembly.compile(bytesOfBase64(WASM_BASE64));
  return compiled;
}

// One instance serves every request, one at a time, and is put back to the
// state a new instance starts in before each: its memory to the image it was
// made with (the data segments, zeros elsewhere), its stack pointer (the
// module's only other mutable global) to the top, and emscripten's runtime
// (the file system, the standard streams, the flags exit() sets) made again
// by Module.freshStart (src/engine/fresh_start.js).  The constructors then run
// as in a new instance, so every run starts exactly as in one, without the
// cost of making one: where many workers make instances at once, browsers
// make them one at a time for the whole process, and that came to half of a
// seed search's time.  tests/engine runs the whole golden set twice in one
// instance to hold this.
//
// Only the memory a request may have written is cleared: the image, the stack
// and the heap up to its break.  The heap only grows (the allocator never
// gives memory back), and a new instance's allocator takes the memory beyond
// the break as zeros, as it is: nothing writes there.
let kept = null;      // {module, memory, image, stackTop, written, sinks, busy}
// A memory that grew far in one run is dropped with its instance (clearing it
// for every request would cost more than a new instance).
const KEPT_MEMORY_BYTES = 32 * 1024 * 1024;

// The standard output and error of an instance go to whichever request holds
// it now (`k.sinks`), so that its devices need not be made again.
function streamsOf(k) {
  return [(c) => k.sinks.output(c), (c) => k.sinks.error(c)];
}

// The bytes of a new instance's memory up to its last one that is not zero:
// its static data, which lies below the stack (`stackTop` the stack's top;
// nothing above it is written before the module runs).
function imageOf(memory, stackTop) {
  const words = new Uint32Array(memory.buffer, 0, stackTop >>> 2);
  let end = words.length;
  while (end > 0 && words[end - 1] === 0) --end;
  return new Uint8Array(memory.buffer, 0, end * 4).slice();
}

// A new instance, its standard streams on `sinks`.
async function newInstance(sinks) {
  const wasmModule = await init();
  const k = { module: null, memory: null, image: null, stackTop: 0, written: 0, sinks, busy: true };
  const module = await createLandloomModule({
    noInitialRun: true,
    // Instantiating a compiled module is quick; done at once it saves a
    // turn of the event loop per request.
    instantiateWasm(imports, receive) {
      k.memory = Object.values(imports.a).find((v) => v instanceof WebAssembly.Memory);
      receive(new WebAssembly.Instance(wasmModule, imports), wasmModule);
      return {};
    },
    // Before the constructors run: the memory as it was made, the stack's
    // top, and the streams.
    preRun: [(m) => {
      k.stackTop = m.stackSave();
      k.image = imageOf(k.memory, k.stackTop);
      m.FS.init(null, ...streamsOf(k));
    }],
    print: () => {},
    printErr: () => {},
  });
  k.module = module;
  k.written = k.memory.buffer.byteLength;
  return k;
}

// The kept instance put back to the start, its streams on `sinks`; `files`
// as Module.freshStart takes it (src/engine/fresh_start.js).
function freshStart(k, sinks, files) {
  const bytes = new Uint8Array(k.memory.buffer);
  bytes.set(k.image);
  bytes.fill(0, k.image.length, k.written);
  k.module.stackRestore(k.stackTop);
  k.sinks = sinks;
  k.module.freshStart(files, ...streamsOf(k));
  k.busy = true;
  return k;
}

// An instance as new, with its standard output and error collected as bytes,
// given to `body` (which uses it at once, without waiting on anything);
// `files` true for a run of the generator, which works in WORK.  A request
// made while another holds the kept instance gets one of its own.
async function withInstance(body, files = false) {
  const out = [], err = [];
  const sinks = {
    output: (c) => { if (c !== null) out.push(c); },
    error: (c) => { if (c !== null) err.push(c); },
  };
  const used = kept && !kept.busy ? freshStart(kept, sinks, files) : await newInstance(sinks);
  try {
    const m = used.module;
    if (files) {
      m.FS.mkdir(WORK);
      m.FS.chdir(WORK);
    }
    const text = (bytes) => utf8.decode(new Uint8Array(bytes));
    return body({ instance: m, stdout: () => text(out), stderr: () => text(err) });
  } finally {
    used.busy = false;
    // The end of what this request may have written: the heap's break.
    used.written = used.module._sbrk(0) >>> 0;
    if (used.memory.buffer.byteLength > KEPT_MEMORY_BYTES) {
      if (kept === used) kept = null;
    } else if (!kept) {
      kept = used;
    }
  }
}

// Copies `bytes` into the instance's memory; the caller frees the pointer.
function copyIn(m, bytes) {
  const at = m._malloc(Math.max(1, bytes.length));
  m.HEAPU8.set(bytes, at);
  return at;
}

function cString(m, text) {
  return copyIn(m, new TextEncoder().encode(text + "\0"));
}

// Calls an exported function of the engine that answers with JSON text.
function callJson(m, name, ...args) {
  const pointers = [];
  const values = args.map((a) => {
    if (typeof a === "string") { const p = cString(m, a); pointers.push(p); return p; }
    return a;
  });
  try {
    return JSON.parse(m.UTF8ToString(m["_" + name](...values)));
  } finally {
    for (const p of pointers) m._free(p);
  }
}

// Runs `body` on the instance: its result, or the status when the code ends
// the instance through exit() (how every failure of the generator ends).
function statusOf(body) {
  try {
    return body();
  } catch (e) {
    if (e && e.name === "ExitStatus") return e.status;
    throw e;
  }
}

function iniBytes(ini, what) {
  if (typeof ini === "string") return new TextEncoder().encode(ini);
  if (ini instanceof Uint8Array) return ini;
  if (ini instanceof ArrayBuffer) return new Uint8Array(ini);
  throw misuse(`${what}: ini must be the configuration's text (a string or bytes)`);
}

function mapBytesOf(bytes, what) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  throw misuse(`${what}: the map must be given as bytes (a Uint8Array or ArrayBuffer)`);
}

// Every file the run left but the configuration as given and the log: those
// in the working folder by their path from it, any other (a map file named by
// an absolute path) by its absolute path.  The devices are passed by.
const SYSTEM_FOLDERS = new Set(["/dev", "/proc"]);
function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

function filesLeft(m, config) {
  const files = {};
  let log = "";
  for (const [path, bytes] of m.regularFiles(SYSTEM_FOLDERS)) {
    if (path === `${WORK}/${LOG_NAME}`) log = utf8.decode(bytes);
    // The configuration only when the run wrote over it (a map file named so).
    else if (path !== `${WORK}/${CONFIG_NAME}` || !sameBytes(bytes, config))
      files[path.startsWith(`${WORK}/`) ? path.slice(WORK.length + 1) : path] = bytes.slice();
  }
  return { log, files };
}

// One run of the generator: landloom -g -a -i landloom.ini -SEED on a file
// system holding only the configuration.  Resolves with the run's outcome
// whatever its status; rejects only on misuse.
export async function generate({ ini, seed } = {}) {
  const config = iniBytes(ini, "generate");
  if (seed !== undefined && !(Number.isInteger(seed) && seed >= 0 && seed <= 0xffff))
    throw misuse("generate: seed must be a whole number from 0 to 65535 (or left out for a seed from the clock)");
  return withInstance(({ instance: m, stdout, stderr }) => {
    m.FS.writeFile(`${WORK}/${CONFIG_NAME}`, config);
    const args = ["-g", "-a", "-i", CONFIG_NAME];
    if (seed !== undefined) args.push(`-${seed}`);
    const status = statusOf(() => m.callMain(args));
    const { log, files } = filesLeft(m, config);
    return { status, stdout: stdout(), stderr: stderr(), log, files };
  }, true);
}

// The key table, as the generator holds it and the sample configuration
// explains it (made when the module was built).
export function keys() {
  return structuredClone(KEY_TABLE);
}

// The ten map types as landloom-pick describes them.
export function mapTypes() {
  return structuredClone(MAP_TYPE_TABLE);
}

// The generator's reader verdict on the configuration (without generating)
// and landloom-pick's checks of it; `type` (optional) chooses the map type as
// landloom-pick's --type does.
export async function check(ini, type = "") {
  const config = iniBytes(ini, "check");
  if (typeof type !== "string") throw misuse("check: type must be a map type's name or left out");
  return withInstance(({ instance: m }) => callJson(m, "engine_check", copyIn(m, config), config.length, type));
}

// landloom-pick's scores of a map: the fields of its --json output per seed
// and the start positions of its kept maps.  The scores read the map alone;
// the configuration is accepted for the workbench's convenience and not read.
export async function score(mapBytes, _ini) {
  const bytes = mapBytesOf(mapBytes, "score");
  return withInstance(({ instance: m }) => callJson(m, "engine_score", copyIn(m, bytes), bytes.length));
}

// What landloom-view's interactive page draws of a map (the JSON it embeds),
// under the caption given; `file` is the name it is shown under (its last
// part is the title; "debug.tavu map" marks a debug map).
export async function pageData(mapBytes, caption = "", file = "landloom.tavu map") {
  const bytes = mapBytesOf(mapBytes, "pageData");
  if (typeof caption !== "string" || typeof file !== "string") throw misuse("pageData: caption and file must be text");
  return withInstance(({ instance: m }) => callJson(m, "engine_page_data", copyIn(m, bytes), bytes.length, caption, file));
}

// landloom-pick's order of finished maps, best first: `results` is an array
// of {seed, score} (score as score() gives it); `by` one of its rank keys
// (fairness by default).  Resolves to a new array of the same objects.
export async function rank(results, by = "fairness") {
  if (!Array.isArray(results) || !results.every((r) => r && typeof r === "object" && r.score && typeof r.score === "object"))
    throw misuse("rank: results must be an array of {seed, score}");
  if (typeof by !== "string") throw misuse("rank: by must be the name of a rank key");
  // The rank keys read only a score's numbers: its lists (the start
  // positions) stay out of the text the engine parses.
  const numbers = (score) => Object.fromEntries(Object.entries(score).filter(([, v]) => v === null || typeof v !== "object"));
  const list = JSON.stringify(results.map((r) => ({ seed: r.seed, score: numbers(r.score) })));
  const order = await withInstance(({ instance: m }) => callJson(m, "engine_rank", list, by));
  return order.map((i) => results[i]);
}

// landloom-pick's reason and hint for a run that ended without a map: give
// the run (as generate resolved it) or the text of its message, and the map
// type (when left out: the one the run's log names), whose keys the hint
// names.
export async function hint(reason, type) {
  const run = typeof reason === "string" ? { log: "", stdout: "", stderr: reason } : reason;
  if (!run || typeof run !== "object") throw misuse("hint: give a run's outcome or its message");
  if (type !== undefined && typeof type !== "string") throw misuse("hint: type must be a map type's name");
  const logged = /^map_type_name = (.*)$/m.exec(String(run.log ?? ""));
  return withInstance(({ instance: m }) =>
    callJson(m, "engine_hint", String(run.log ?? ""), String(run.stdout ?? ""), String(run.stderr ?? ""),
             type ?? (logged ? logged[1] : "")));
}
