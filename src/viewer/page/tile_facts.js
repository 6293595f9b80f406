// What a page says of the tile under the pointer, in words, from the page
// data alone (see map_view.js for its shape): shared by landloom-view's page
// and the workbench, so that both name a tile's terrain, resources, start,
// yield and site rating alike.
//
//   tileFacts(data, loc)  ->  [{ field, label, text }, ...] in display order,
//   field one of column, row, location, word, terrain, river, bonus, special,
//   start, yield, rating.

/* exported tileFacts */
"use strict";

function tileFacts(data, loc) {
  const W = data.width, tiles = data.tiles, cls = data.classes[tiles["class"][loc]], flags = tiles.flags[loc];
  const RIVER = 1, BONUS_1 = 2, BONUS_2 = 4, HUMAN = 8, COMPUTER = 16;

  function ratingText() {
    const rating = tiles.rating[loc];
    if (rating !== null) {
      if (rating !== 0) return String(rating);
      const reason = tiles.reason[loc];
      return "0 (unusable" + (reason !== null && data.rating_reasons ? ": " + data.rating_reasons[reason] : "") + ")";
    }
    if (!cls.land) return "none (not land)";
    if (data.ratings_refused) return "not rated: " + data.ratings_refused;
    return "not rated: OCEAN or UNASSIGNED within its city area";
  }
  function startText() {
    const kinds = [];
    if (flags & HUMAN) kinds.push("human");
    if (flags & COMPUTER) kinds.push("computer");
    if (!kinds.length) return "none";
    const start = data.starts.find(function (s) { return s.location === loc; });
    return kinds.join(" + ") + (start ? ", marker " + start.label : "");
  }
  const bonus = [];
  if (flags & BONUS_1) bonus.push(data.names.bonus_1);
  if (flags & BONUS_2) bonus.push(data.names.bonus_2);
  const y = tiles.yield[loc];
  return [
    { field: "column", label: "column", text: String(loc % W) },
    { field: "row", label: "row", text: String(Math.floor(loc / W)) },
    { field: "location", label: "location code", text: String(loc) },
    { field: "word", label: "tile word", text: "0x" + tiles.word[loc].toString(16).toUpperCase().padStart(8, "0") },
    { field: "terrain", label: "terrain", text: cls.name },
    { field: "river", label: "river", text: flags & RIVER ? "yes" : "no" },
    { field: "bonus", label: "bonus resource", text: bonus.length ? bonus.join(", ") : "none" },
    { field: "special", label: "special resource", text: tiles.special[loc] ? data.special_names[tiles.special[loc]] : "none" },
    { field: "start", label: "start", text: startText() },
    { field: "yield", label: "food / shield / trade", text: y ? y.join(" / ") : "none (not in the yield model)" },
    { field: "rating", label: "site rating", text: ratingText() },
  ];
}
