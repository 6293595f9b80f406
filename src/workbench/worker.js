// The workbench's worker: the engine runs here, off the page's thread, so the
// page never waits on a run.  The page builds each worker (a classic one: a
// page opened from file:// cannot start module workers from its blobs) from
// the engine's own source followed by this file; the build makes the
// engine's functions reachable as `globalThis.landloomEngineModule`.
//
// Messages in:  {id, op, args}  with op one of the engine's functions, or
//               {id, op: "search", args: {ini, mapfile, seeds}} for a slice of a seed search, or
//               {id, op: "show", args: {ini, seed, mapfile, debugName, caption}} for a run to show, or
//               {id, op: "warm", args: {module, ini, mapfile, seed, other}} to take the page's compiled
//               module and make a few seeds (of `ini` and of `other`) before the first search.
// Messages out: {id, ok: true, value} or {id, ok: false, error: {message, status}};
//               a search also posts {id, progress: [result, ...]} as it goes.

const engine = globalThis.landloomEngineModule;
// Seeds a search's worker makes when it starts, before any search: of the
// page's configuration, and of another map type's.
const WARM_SEEDS = 12;
const WARM_OTHER_SEEDS = 8;
let stopped = false;

// A finished seed is kept with landloom-pick's scores of its map; a failed
// one with its status and landloom-pick's reason and hint for it.
async function searchOne(ini, mapfile, seed) {
  const run = await engine.generate({ ini, seed });
  const map = run.files[mapfile];
  if (run.status === 0 && map) return { seed, status: 0, score: await engine.score(map, ini) };
  const why = await engine.hint(run);
  const reason = (why && why.reason) || lastLine(run.stdout) || lastLine(run.stderr) || `status ${run.status}`;
  return { seed, status: run.status, reason, hint: (why && why.hint) || "" };
}

function lastLine(text) {
  const lines = String(text || "").split("\n").filter((l) => l.trim() !== "");
  return lines.length ? lines[lines.length - 1] : "";
}

// One run for the page to show: the run, the page data of its map (or of the
// debug map when it ends without one) and, then, landloom-pick's reason and
// hint; one message instead of three.
async function runToShow({ ini, seed, mapfile, debugName, caption }) {
  const run = await engine.generate({ ini, seed });
  const map = run.files[mapfile];
  const bytes = run.status === 0 && map ? map : run.files[debugName];
  const name = bytes === map ? mapfile : debugName;
  const data = bytes ? await engine.pageData(bytes, caption, name) : null;
  const why = run.status === 0 ? null : await engine.hint(run);
  return { run, data, why };
}

// A turn of the worker's event loop: the engine answers at once, so a search
// never waits for anything and a "stop" sent meanwhile would be read only
// after its last seed.
const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

async function search(id, { ini, mapfile, seeds }) {
  const batch = [];
  let last = performance.now();
  for (const seed of seeds) {
    if (stopped) break;
    batch.push(await searchOne(ini, mapfile, seed));
    const now = performance.now();
    if (now - last > 100) {
      self.postMessage({ id, progress: batch.splice(0) });
      last = now;
      await nextTurn();
    }
  }
  return batch;
}

self.onmessage = async (event) => {
  const { id, op, args } = event.data || {};
  if (op === "stop") {
    stopped = true;
    return;
  }
  try {
    let value;
    if (op === "search") {
      stopped = false;
      value = await search(id, args);
    } else if (op === "show") {
      value = await runToShow(args);
    } else if (op === "module") {
      value = await engine.init();  // the compiled module, to share with other workers
    } else if (op === "warm") {
      // Takes the page's compiled module (its code, and the optimised code
      // the engine tiers up to, are then shared), else compiles it now, and
      // makes a few seeds of the page's configuration, so that the worker's
      // instance is made and its code warm before the first seed of a search.
      const { module, ini, mapfile, seed, other } = args || {};
      await engine.init(module);
      if (ini) for (let i = 0; i < WARM_SEEDS; ++i) await searchOne(ini, mapfile, (seed + i) & 0xffff);
      // A few maps of another configuration (the map file's name does not
      // matter to a warm-up: a map not found is scored as a failure).
      if (other) for (let i = 1; i <= WARM_OTHER_SEEDS; ++i) await searchOne(other, "landloom.tavu map", i);
      value = true;
    } else if (typeof engine[op] === "function") {
      value = await engine[op](...(args || []));
    } else {
      throw new Error(`the engine has no function "${op}"`);
    }
    self.postMessage({ id, ok: true, value });
  } catch (error) {
    self.postMessage({
      id,
      ok: false,
      error: { message: String((error && error.message) || error), status: error && error.status },
    });
  }
};
