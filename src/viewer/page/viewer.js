// landloom-view's page: the map view (map_view.js) with its layer and zoom
// controls, the panel of the tile under the pointer (in the words of
// tile_facts.js) and the map's statistics, all from the page data embedded
// in the page.

/* global mountMapView, tileFacts */
"use strict";

(function () {
  const data = JSON.parse(document.getElementById("map-data").textContent);
  const classes = data.classes, colours = data.colours;

  function setText(id, text) { document.getElementById(id).textContent = text; }
  function element(tag, text, className) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (className) e.className = className;
    return e;
  }

  // ---- the tile panel ----

  function showTile(loc) {
    tileFacts(data, loc).forEach(function (fact) { setText("tile-" + fact.field, fact.text); });
  }

  // ---- the statistics panel ----

  function row(table, label, values, swatch) {
    const tr = element("tr"), th = element("th", label);
    if (swatch) {
      const s = element("span", undefined, "swatch");
      s.style.background = swatch;
      th.prepend(s);
    }
    tr.append(th);
    values.forEach(function (v) { tr.append(element("td", String(v), "n")); });
    table.append(tr);
  }
  function percent(p) { return p.toFixed(2) + " %"; }
  function showStats() {
    const s = data.stats, names = data.names, body = document.getElementById("stats-body");
    body.append(element("p", s.width + " \u00d7 " + s.height + " tiles (" + s.tiles + ")" +
                             (s.map_size ? ", map size " + s.map_size : ", not a size the generator makes")));
    const terrain = element("table");
    classes.forEach(function (c) {
      const t = s.terrain[c.name];
      if (t.count) row(terrain, c.name, [t.count, percent(t.percent)], c.colour);
    });
    row(terrain, "land", [s.land.count, percent(s.land.percent)]);
    body.append(terrain);
    const other = element("table");
    row(other, names.river, [s.river_tiles], colours.river);
    row(other, names.bonus_1, [s.bonus_resources.BONUS_RESOURCE_1], colours.bonus_1);
    row(other, names.bonus_2, [s.bonus_resources.BONUS_RESOURCE_2], colours.bonus_2);
    const specials = s.special_resources;
    row(other, names.dead_lands, [specials.DEAD_LANDS], colours.dead_lands);
    row(other, names.special_1, [specials.SPECIAL_RESOURCE_1], colours.special_1);
    row(other, names.special_2, [specials.SPECIAL_RESOURCE_2], colours.special_2);
    row(other, names.special_3, [specials.SPECIAL_RESOURCE_3], colours.special_3);
    if (specials.other) row(other, names.special_other, [specials.other], colours.special_other);
    body.append(element("p"), other);
    body.append(element("p", s.starts.length + " start" + (s.starts.length === 1 ? "" : "s") +
                             (s.closest_starts !== null ? ", closest pair " + s.closest_starts + " apart" : "")));
    if (s.starts.length) {
      const starts = element("table"), head = element("tr");
      ["start", "marker", "column", "row", "nearest"].forEach(function (h) { head.append(element("th", h)); });
      starts.append(head);
      s.starts.forEach(function (st) {
        row(starts, st.kind, [st.marker, st.column, st.row, st.nearest === null ? "\u2013" : st.nearest],
            st.kind === "computer" ? colours.computer : colours.human);
      });
      body.append(starts);
    }
    body.append(element("p", "Distances in hundredths of a tile edge step.", "note"));
    if (data.ratings_refused) body.append(element("p", "No site ratings: " + data.ratings_refused + ".", "note"));
  }

  // ---- the map and its controls ----

  const layerNames = ["rivers", "resources", "starts", "grid"];
  const initial = {};
  layerNames.forEach(function (name) { initial[name] = document.getElementById("layer-" + name).checked; });
  const view = mountMapView(document.getElementById("map-view"), data, {
    layers: initial,
    legend: document.getElementById("legend-body"),
    legendNote: document.getElementById("legend-note"),
    caption: document.getElementById("caption-band"),
    onHover: showTile,
    onView: function (v) { setText("zoom-level", "zoom " + Math.round(v.scale * 10) / 10 + " px/tile"); },
  });
  layerNames.forEach(function (name) {
    const box = document.getElementById("layer-" + name);
    box.addEventListener("change", function () { view.setLayer(name, box.checked); });
  });
  document.getElementById("zoom-in").addEventListener("click", function () { view.zoomBy(1.25); });
  document.getElementById("zoom-out").addEventListener("click", function () { view.zoomBy(0.8); });
  document.getElementById("zoom-fit").addEventListener("click", function () { view.fit(); });

  document.title = data.title + " \u2013 landloom map";
  setText("title", data.title);
  showStats();

  // For scripts driving the page: the view point at the centre of a tile.
  window.landloomPage = {
    tileCentre: view.tileCentre,
    drawn: view.drawn,
  };
})();
