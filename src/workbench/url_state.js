// The page address carries what makes a map: the map type, the map size, the
// seed and the keys the user changed, after '#' so that nothing reaches a
// server:  #type=Mountains&size=100&seed=1234&lake_dist=300
//
// The address is outside input.  Reading it yields only values the controls
// would accept: a known map type, one of the six sizes, a seed of 0 to 65535,
// and keys the chosen type reads with values their checks accept; anything
// else is dropped and reported, never shown as markup.

export const MAP_SIZES = [35, 50, 70, 100, 150, 230];

/** The address fragment for a state {type, size, seed, changes}. */
export function stateToHash(state) {
  const params = new URLSearchParams();
  params.set("type", state.type);
  params.set("size", String(state.size));
  params.set("seed", String(state.seed));
  for (const key of Object.keys(state.changes).sort()) {
    if (key === "map_size") continue;
    params.set(key, String(state.changes[key]));
  }
  return "#" + params.toString();
}

/**
 * Reads an address fragment.  `accepts(type, key, value)` returns "" for a
 * value a key's control accepts, else the reason; `types` lists the map type
 * names.  Returns {state, dropped} where `state` holds only what was accepted
 * (any part may be missing) and `dropped` the reasons for what was not.
 */
export function hashToState(hash, types, accepts) {
  const dropped = [];
  const state = { changes: {} };
  if (typeof hash !== "string" || hash.length < 2) return { state, dropped };
  if (hash.length > 20000) return { state, dropped: ["the address is too long to be a workbench link"] };
  let params;
  try {
    params = new URLSearchParams(hash.replace(/^#/, ""));
  } catch {
    return { state, dropped: ["the address could not be read"] };
  }
  const type = params.get("type");
  if (type !== null) {
    if (types.includes(type)) state.type = type;
    else dropped.push("unknown map type in the address");
  }
  const size = params.get("size");
  if (size !== null) {
    if (/^[0-9]+$/.test(size) && MAP_SIZES.includes(Number(size))) state.size = Number(size);
    else dropped.push("map size in the address is not one of 35, 50, 70, 100, 150, 230");
  }
  const seed = params.get("seed");
  if (seed !== null) {
    if (/^[0-9]{1,5}$/.test(seed) && Number(seed) <= 65535) state.seed = Number(seed);
    else dropped.push("seed in the address is not a number from 0 to 65535");
  }
  for (const [key, value] of params) {
    if (key === "type" || key === "size" || key === "seed") continue;
    if (Object.keys(state.changes).length > 200) break;
    const why = accepts(state.type, key, value);
    if (why === "") state.changes[key] = value;
    else dropped.push(why);
  }
  return { state, dropped };
}
