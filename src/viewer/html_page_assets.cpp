// The markup, style and script of the interactive page.  The script draws the
// map the way the PNG preview does (diamonds, odd rows half a tile east, the
// map wrapping east-west; numbered start markers, bonus marks and textures
// from the preview's zoom for them, a watermark on a debug map) in the colours,
// sizes and labels the exporter embeds, shows the preview's caption and
// legend, and looks up what the exporter worked out for each tile; it computes
// no yield, rating or caption itself.  Labels and the watermark are bitmaps
// of the viewer's own font, so they look alike in every browser.  Nothing is
// fetched: the page's security policy allows no network.
namespace landloom {

// A const object at namespace scope has internal linkage in C++ unless an earlier declaration says
// extern. This declaration, standing before the definition, gives the string external linkage, so
// another translation unit that declares it the same way can link to it; without it the name would
// stay private to this file and such a use would fail to link. The second const makes the pointer
// itself constant, not only the characters, and that is what brings the linkage rule into play.
// Type and name must stay in step with the definition below and with each declaration used
// elsewhere.
extern const char* const HTML_PAGE_HEAD;
// External linkage for the script, for the same reason as for the markup. The two strings are
// halves of one document and depend on each other: the script finds its controls and panels by the
// ids the markup gives them, and it parses the text of an element with the id map-data, which
// neither string contains. A page therefore needs the markup first, then that data element, then
// the script inside a script element, because the script runs its lookups at once, without waiting
// for a load event, and getElementById returns null for an element not parsed yet.
extern const char* const HTML_PAGE_SCRIPT;

// The markup stops after the main element with body and html still open, so data and script can
// follow. Ids are a contract with the script: each key of its layers object needs a checkbox
// "layer-" plus that key (rivers, resources, starts, grid), and the checked attributes decide
// which layers begin switched on. The tabindex lets the map view take focus and so receive key
// presses; touch-action: none leaves touch drags to the pointer handlers instead of the browser's
// own panning. The policy allows inline script and style but no other source, so an external
// image, font or script would be blocked. The text must not contain the raw string's closing
// sequence.
const char* const HTML_PAGE_HEAD = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'">
<title>landloom map</title>
<style>
:root { color-scheme: dark; }
* { box-sizing: border-box; }
html, body { margin: 0; height: 100%; }
body { display: flex; flex-direction: column; background: #181818; color: #e1e1e1;
       font: 14px/1.35 system-ui, sans-serif; }
header { flex: none; height: 44px; display: flex; align-items: center; gap: 18px; padding: 0 12px;
         overflow: hidden; white-space: nowrap; background: #242424; border-bottom: 1px solid #3a3a3a; }
h1 { font-size: 16px; margin: 0; font-weight: 600; min-width: 0; overflow: hidden; text-overflow: ellipsis; }
h2 { font-size: 14px; margin: 0 0 6px; text-transform: uppercase; letter-spacing: 0.05em; color: #a8a8a8; }
#controls { flex: none; display: flex; align-items: center; gap: 12px; }
#controls label { cursor: pointer; user-select: none; }
button { background: #333; color: inherit; border: 1px solid #555; border-radius: 4px; min-width: 30px;
         padding: 2px 8px; font: inherit; cursor: pointer; }
button:hover { background: #444; }
#zoom-level { color: #a8a8a8; min-width: 5em; }
main { flex: 1; display: flex; min-height: 0; }
#map-view { flex: 1; position: relative; overflow: hidden; cursor: crosshair; touch-action: none; }
#map-view.dragging { cursor: grabbing; }
#map { position: absolute; left: 0; top: 0; width: 100%; height: 100%; display: block; }
aside { width: 370px; flex: none; overflow-y: auto; padding: 10px 12px; background: #202020;
        border-left: 1px solid #3a3a3a; }
section { margin-bottom: 16px; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 1px 6px 1px 0; vertical-align: top; }
th { font-weight: normal; color: #a8a8a8; white-space: nowrap; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
.swatch { display: inline-block; width: 11px; height: 11px; margin-right: 5px; border: 1px solid #000;
          vertical-align: -1px; }
.note { color: #a8a8a8; font-size: 12px; margin: 6px 0 0; }
#caption-band { flex: none; padding: 4px 12px; background: #101010; border-bottom: 1px solid #3a3a3a;
                font-size: 15px; overflow-wrap: anywhere; }
[hidden] { display: none !important; }
#debug-notice { font-weight: 700; letter-spacing: 0.03em; }
#legend-body { display: grid; grid-template-columns: 1fr 1fr; column-gap: 10px; row-gap: 2px; }
.entry { display: flex; align-items: center; gap: 5px; min-width: 0; font-size: 13px; }
.entry canvas { flex: none; }
.entry .label { flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.entry .count { font-variant-numeric: tabular-nums; }
.entry.hidden { opacity: 0.4; }
</style>
</head>
<body>
<header>
<h1 id="title">landloom map</h1>
<div id="controls">
<label><input type="checkbox" id="layer-rivers" checked> rivers</label>
<label><input type="checkbox" id="layer-resources" checked> resources</label>
<label><input type="checkbox" id="layer-starts" checked> starts</label>
<label><input type="checkbox" id="layer-grid"> grid</label>
<span>
<button id="zoom-out" title="zoom out (-)">&minus;</button>
<button id="zoom-in" title="zoom in (+)">+</button>
<button id="zoom-fit" title="whole map (0)">fit</button>
</span>
<span id="zoom-level"></span>
</div>
</header>
<div id="caption-band"><div id="debug-notice" hidden></div><div id="caption" hidden></div></div>
<main>
<div id="map-view" tabindex="0" aria-label="map: drag to pan, wheel to zoom"><canvas id="map"></canvas>
<noscript><p style="padding: 12px">The map is drawn by the page's script: allow JavaScript for this file.</p></noscript></div>
<aside>
<section id="legend">
<h2>Legend</h2>
<div id="legend-body"></div>
<p class="note" id="legend-note" hidden></p>
</section>
<section id="tile">
<h2>Tile</h2>
<table>
<tr><th>column, row</th><td><span id="tile-column">&ndash;</span>, <span id="tile-row">&ndash;</span></td></tr>
<tr><th>location code</th><td id="tile-location">&ndash;</td></tr>
<tr><th>tile word</th><td id="tile-word">&ndash;</td></tr>
<tr><th>terrain</th><td id="tile-terrain">&ndash;</td></tr>
<tr><th>river</th><td id="tile-river">&ndash;</td></tr>
<tr><th>bonus resource</th><td id="tile-bonus">&ndash;</td></tr>
<tr><th>special resource</th><td id="tile-special">&ndash;</td></tr>
<tr><th>start</th><td id="tile-start">&ndash;</td></tr>
<tr><th>food / shield / trade</th><td id="tile-yield">&ndash;</td></tr>
<tr><th>site rating</th><td id="tile-rating">&ndash;</td></tr>
</table>
<p class="note">Point at a tile.  Food, shield and trade are the tile's yield as it lies (no improvements,
both bonus resources counting, no government limits); the site rating is its worth as the place of a
player's first city (0: unusable).  Both come from landloom's own yield model and rating.</p>
</section>
<section id="stats">
<h2>Statistics</h2>
<div id="stats-body"></div>
</section>
</aside>
</main>
)page";

const char* const HTML_PAGE_SCRIPT = R"page("use strict";
(function () {
  const data = JSON.parse(document.getElementById("map-data").textContent);
  const W = data.width, H = data.height;
  const tiles = data.tiles, classes = data.classes, colours = data.colours, look = data.look;
  const RIVER = 1, BONUS_1 = 2, BONUS_2 = 4, HUMAN = 8, COMPUTER = 16;
  const MIN_SCALE = 2, MAX_SCALE = 96;
  // Terrain diamonds reach this many pixels further, over the seam that
  // antialiasing would leave between neighbours.
  const SEAM = 0.4;

  const view = document.getElementById("map-view");
  const canvas = document.getElementById("map");
  const screen = canvas.getContext("2d");
  let ctx = screen;  // where the drawing functions draw
  const layers = { rivers: true, resources: true, starts: true, grid: false };
  // `scale` screen pixels per tile width; (ox, oy) the screen position of
  // the map's north-west corner.  The map repeats east-west without end.
  let scale = 12, ox = 0, oy = 0, hovered = -1, pending = false;

  // Geometry.  X = 2x + (y mod 2) is the half-tile column; tile (x, y) is the
  // diamond around ((X + 1) / 2, (y + 1) / 2) tile widths reaching half a
  // tile width each way, so rows lie half a tile apart.
  function tileAt(X, y) {
    if (y < 0 || y >= H) return -1;
    const X2 = ((X % (2 * W)) + 2 * W) % (2 * W);
    return y * W + (X2 - (y % 2)) / 2;
  }
  function halfColumn(loc) {
    const y = Math.floor(loc / W);
    return 2 * (loc % W) + (y % 2);
  }
  // The tile under a point of the view, or -1: the nearest tile centre by
  // two independent roundings after a quarter turn.
  function tileAtPoint(px, py) {
    const p = 2 * (px - ox) / scale - 1, q = 2 * (py - oy) / scale - 1;
    const k = Math.floor((p + q + 1) / 2), m = Math.floor((p - q + 1) / 2);
    return tileAt(k + m, k - m);
  }

  // Which way each river tile's line runs, as the preview draws it: to every
  // adjacent river tile, and from land to the last adjacent water tile.
  const ADJACENT = [[1, -1], [1, 1], [-1, 1], [-1, -1]];  // NE, SE, SW, NW
  const links = new Uint8Array(W * H);
  for (let loc = 0; loc < W * H; loc++) {
    if (!(tiles.flags[loc] & RIVER)) continue;
    const y = Math.floor(loc / W), X = halfColumn(loc);
    let mouth = 0;
    ADJACENT.forEach(function (d, i) {
      const n = tileAt(X + d[0], y + d[1]);
      if (n < 0) return;
      if (tiles.flags[n] & RIVER) links[loc] |= 1 << i;
      if (classes[tiles["class"][n]].water) mouth = 1 << i;
    });
    if (classes[tiles["class"][loc]].land) links[loc] |= mouth;
  }
  const startAt = new Map();
  data.starts.forEach(function (st) { startAt.set(st.location, st); });

  // What the drawing functions draw of a tile.
  function tileOf(loc) {
    return { cls: classes[tiles["class"][loc]], flags: tiles.flags[loc], special: tiles.special[loc], links: links[loc] };
  }

  // What the pointer points at: a start when it is on its marker (which
  // covers more than its tile), else the tile under it.
  function startAtPoint(px, py) {
    let found = -1;
    if (layers.starts) {
      const radius = markerDiameter() / 2;
      forVisibleStarts(view.clientWidth, view.clientHeight, function (st, cx, cy) {
        if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius) found = st.location;
      });
    }
    return found >= 0 ? found : tileAtPoint(px, py);
  }

  // ---- drawing ----

  function diamond(cx, cy, r) {
    ctx.beginPath();
    ctx.moveTo(cx, cy - r);
    ctx.lineTo(cx + r, cy);
    ctx.lineTo(cx, cy + r);
    ctx.lineTo(cx - r, cy);
    ctx.closePath();
  }
  function disc(cx, cy, r) {
    ctx.beginPath();
    ctx.arc(cx, cy, r, 0, 2 * Math.PI);
    ctx.fill();
  }

  // Calls fn(loc, cx, cy) for every tile that shows, with its centre on the
  // screen; tiles repeat across the east-west wrap.
  function forVisibleTiles(width, height, fn) {
    const half = scale / 2;
    const yFrom = Math.max(0, Math.floor(-oy / half) - 2), yTo = Math.min(H - 1, Math.ceil((height - oy) / half) + 1);
    const XFrom = Math.floor(-ox / half) - 2, XTo = Math.ceil((width - ox) / half) + 1;
    for (let y = yFrom; y <= yTo; y++) {
      for (let X = XFrom; X <= XTo; X++) {
        if (((X - y) % 2 + 2) % 2) continue;
        fn(tileAt(X, y), ox + (X + 1) * half, oy + (y + 1) * half);
      }
    }
  }

  // A tile diamond of radius r (half its width) around (cx, cy); from the
  // preview's texture zoom on, a hill gets a ridge and a mountain a peak.
  function drawTerrain(t, cx, cy, r, textured) {
    const c = t.cls;
    ctx.fillStyle = c.colour;
    diamond(cx, cy, r + SEAM);
    ctx.fill();
    if (c.hatched) {
      ctx.save();
      diamond(cx, cy, r);
      ctx.clip();
      ctx.strokeStyle = colours.hatch;
      const stripe = Math.max(1, r / 3);
      ctx.lineWidth = stripe / Math.SQRT2;
      for (let s = -2 * r; s <= 2 * r; s += 2 * stripe) {
        ctx.beginPath();
        ctx.moveTo(cx + s - r, cy + r);
        ctx.lineTo(cx + s + r, cy - r);
        ctx.stroke();
      }
      ctx.restore();
      return;
    }
    if (!textured || !c.texture) return;
    const line = Math.max(1, r / 7);
    ctx.lineCap = "butt";
    ctx.beginPath();
    if (c.texture === "peak") {
      // Two flanks rising to an apex above the centre.
      const apex = cy - r / 3;
      ctx.moveTo(cx - r / 2, apex + 0.6 * r);
      ctx.lineTo(cx, apex);
      ctx.lineTo(cx + r / 2, apex + 0.6 * r);
      ctx.strokeStyle = colours.peak;
      ctx.lineJoin = "miter";
      ctx.lineWidth = 2 * line / Math.sqrt(1 + 1.2 * 1.2);
    } else {
      // A low dome.
      ctx.arc(cx, cy + r / 5, r / 3, Math.PI, 2 * Math.PI);
      ctx.strokeStyle = colours.ridge;
      ctx.lineWidth = 2 * line;
    }
    ctx.stroke();
  }

  function drawRiver(t, cx, cy, r) {
    if (!(t.flags & RIVER) || t.cls.hatched) return;
    const width = Math.max(1, r / 3);
    ctx.fillStyle = ctx.strokeStyle = colours.river;
    diamond(cx, cy, width);
    ctx.fill();
    ctx.lineWidth = Math.SQRT2 * width;
    ctx.lineCap = "butt";
    ADJACENT.forEach(function (d, i) {
      if (!(t.links & (1 << i))) return;
      ctx.beginPath();
      ctx.moveTo(cx, cy);
      ctx.lineTo(cx + d[0] * r / 2, cy + d[1] * r / 2);
      ctx.stroke();
    });
  }

  // Bonus resources: small rimmed marks in the western and eastern corners,
  // only where the preview draws them (`bonus`); special resources: the
  // largest square inside the diamond, with a dark edge.
  const SPECIAL_COLOURS = [null, "dead_lands", "special_1", "special_2", "special_3", "special_other"];
  function drawResources(t, cx, cy, r, bonus) {
    if (t.cls.hatched) return;
    if (bonus) {
      const dot = Math.max(1, r / 6);
      const mark = function (x, fill) {
        ctx.fillStyle = colours.rim;
        disc(x, cy, dot + 1);
        ctx.fillStyle = fill;
        disc(x, cy, dot);
      };
      if (t.flags & BONUS_1) mark(cx - 2 * r / 3, colours.bonus_1);
      if (t.flags & BONUS_2) mark(cx + 2 * r / 3, colours.bonus_2);
    }
    if (t.special) {
      const half = Math.max(1, r / 2), edge = Math.max(1, r / 8);
      ctx.fillStyle = colours.rim;
      ctx.fillRect(cx - half, cy - half, 2 * half, 2 * half);
      ctx.fillStyle = colours[SPECIAL_COLOURS[t.special]];
      ctx.fillRect(cx - half + edge, cy - half + edge, 2 * (half - edge), 2 * (half - edge));
    }
  }

  // Text in the viewer's font, from the bitmap the exporter made of it.
  function drawBitmap(bitmap, left, top, dot) {
    bitmap.rows.forEach(function (row, y) {
      for (let x = 0; x < row.length; x++)
        if (row[x] === "1") ctx.fillRect(left + x * dot, top + y * dot, dot, dot);
    });
  }

  // A start marker as the preview draws it: a disc (yellow for the human
  // player, blue for a computer player) larger than its tile and never
  // smaller than the preview's smallest, a dark outline, a light halo and its
  // label in the middle.
  function markerDiameter() { return Math.max(look.marker.min_diameter, look.marker.tiles_across * scale); }
  function drawMarker(cx, cy, d, human, bitmap) {
    const m = look.marker;
    ctx.fillStyle = colours.halo;
    disc(cx, cy, d / 2 + m.halo);
    ctx.fillStyle = colours.marker_outline;
    disc(cx, cy, d / 2);
    ctx.fillStyle = human ? colours.human : colours.computer;
    disc(cx, cy, d / 2 - m.outline);
    let dot = 1;
    m.label_steps.forEach(function (step) { if (d >= step.from) dot = step.dot; });
    ctx.fillStyle = human ? colours.human_text : colours.computer_text;
    // Centred on the height of capitals and digits (seven rows of dots).
    drawBitmap(bitmap, Math.round(cx - bitmap.width * dot / 2), Math.round(cy - 3.5 * dot), dot);
  }
  // Calls fn(start, cx, cy) for every start whose marker shows in the view,
  // with its centre on the screen, on every copy across the wrap.
  function forVisibleStarts(width, height, fn) {
    const reach = markerDiameter() / 2 + look.marker.halo, mapWidth = W * scale;
    data.starts.forEach(function (st) {
      const y = Math.floor(st.location / W), cy = oy + (y + 1) * scale / 2;
      if (cy < -reach || cy > height + reach) return;
      const cx0 = ox + (halfColumn(st.location) + 1) * scale / 2;
      for (let cx = cx0 - Math.ceil((cx0 + reach) / mapWidth) * mapWidth; cx <= width + reach; cx += mapWidth)
        if (cx >= -reach) fn(st, cx, cy);
    });
  }

  // A debug map: the map lightened under large "DEBUG MAP" letters, two
  // thirds of its width, repeated down it, on every copy across the wrap.
  function drawWatermark(width, height) {
    const b = look.watermark, mapWidth = W * scale, mapHeight = (H + 1) * scale / 2;
    const dot = Math.max(2, Math.floor(mapWidth * look.watermark_share / b.width));
    const w = b.width * dot, h = b.height * dot;
    const copies = Math.max(1, Math.min(look.watermark_copies, Math.floor(mapHeight / (4 * h))));
    ctx.fillStyle = "rgba(255, 255, 255, " + look.watermark_alpha + ")";
    const first = Math.floor(-ox / mapWidth) - 1;
    for (let n = first; ox + n * mapWidth < width; n++) {
      for (let k = 0; k < copies; k++) {
        const top = oy + mapHeight * (2 * k + 1) / (2 * copies) - h / 2;
        drawBitmap(b, Math.round(ox + n * mapWidth + (mapWidth - w) / 2), Math.round(top), dot);
      }
    }
  }

  // The map without the pointer's mark, drawn again only when the view or
  // the layers change; the mark is put over a copy of it.
  const base = document.createElement("canvas"), baseCtx = base.getContext("2d");
  let baseDirty = true;

  function drawBase(width, height, ratio) {
    base.width = canvas.width;
    base.height = canvas.height;
    ctx = baseCtx;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = colours.background;
    ctx.fillRect(0, 0, width, height);
    const r = scale / 2, textured = scale >= look.texture_min_scale, bonus = scale >= look.bonus_min_scale;
    forVisibleTiles(width, height, function (loc, cx, cy) { drawTerrain(tileOf(loc), cx, cy, r, textured); });
    if (layers.rivers) forVisibleTiles(width, height, function (loc, cx, cy) { drawRiver(tileOf(loc), cx, cy, r); });
    if (layers.resources)
      forVisibleTiles(width, height, function (loc, cx, cy) { drawResources(tileOf(loc), cx, cy, r, bonus); });
    if (layers.grid) {
      ctx.strokeStyle = "rgba(0, 0, 0, 0.45)";
      ctx.lineWidth = 1;
      forVisibleTiles(width, height, function (loc, cx, cy) { diamond(cx, cy, r); ctx.stroke(); });
    }
    if (data.debug) drawWatermark(width, height);
    // Markers reach beyond their tile: the rows above and below the view too.
    if (layers.starts) {
      const d = markerDiameter();
      forVisibleStarts(width, height, function (st, cx, cy) { drawMarker(cx, cy, d, st.human, st.bitmap); });
    }
    ctx = screen;
    showLegendState();
    baseDirty = false;
  }

  function draw() {
    pending = false;
    const ratio = window.devicePixelRatio || 1;
    const width = view.clientWidth, height = view.clientHeight;
    // A view not laid out yet (or hidden) has no pixels to draw; the
    // resize observer fits and draws once it gets a size.
    if (Math.round(width * ratio) === 0 || Math.round(height * ratio) === 0) return;
    if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
      baseDirty = true;
    }
    if (baseDirty) drawBase(width, height, ratio);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(base, 0, 0);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    if (hovered >= 0) {
      const r = scale / 2;
      forVisibleTiles(width, height, function (loc, cx, cy) {
        if (loc !== hovered) return;
        // A start's mark rings its marker, so that its label stays readable.
        if (layers.starts && startAt.has(loc)) {
          ctx.beginPath();
          ctx.arc(cx, cy, markerDiameter() / 2 + look.marker.halo + 2, 0, 2 * Math.PI);
        } else {
          diamond(cx, cy, r);
        }
        ctx.lineWidth = 3;
        ctx.strokeStyle = "#000";
        ctx.stroke();
        ctx.lineWidth = 1.5;
        ctx.strokeStyle = "#fff";
        ctx.stroke();
      });
    }
    document.getElementById("zoom-level").textContent = "zoom " + Math.round(scale * 10) / 10 + " px/tile";
  }
  // Draws at the next frame; `moved` when the map itself must be drawn
  // again (view or layers changed), not only the pointer's mark.
  function redraw(moved) {
    if (moved !== false) baseDirty = true;
    if (!pending) {
      pending = true;
      window.requestAnimationFrame(draw);
    }
  }

  // ---- view ----

  // Set while the view has had no size to fit the map into.
  let fitPending = false;
  function fit() {
    const width = view.clientWidth, height = view.clientHeight;
    fitPending = width === 0 || height === 0;
    if (fitPending) return;
    scale = Math.max(MIN_SCALE, Math.min(MAX_SCALE, Math.min(width / W, 2 * height / (H + 1))));
    ox = (width - W * scale) / 2;
    oy = (height - (H + 1) * scale / 2) / 2;
    redraw();
  }
  function zoomAt(factor, px, py) {
    const next = Math.max(MIN_SCALE, Math.min(MAX_SCALE, scale * factor));
    ox = px - (px - ox) * next / scale;
    oy = py - (py - oy) * next / scale;
    scale = next;
    redraw();
  }
  function localPoint(event) {
    const box = view.getBoundingClientRect();
    return [event.clientX - box.left, event.clientY - box.top];
  }

  let drag = null;
  view.addEventListener("pointerdown", function (event) {
    drag = { x: event.clientX, y: event.clientY };
    view.setPointerCapture(event.pointerId);
    view.classList.add("dragging");
  });
  view.addEventListener("pointermove", function (event) {
    if (drag) {
      ox += event.clientX - drag.x;
      oy += event.clientY - drag.y;
      drag = { x: event.clientX, y: event.clientY };
      redraw();
      return;
    }
    const point = localPoint(event);
    const loc = startAtPoint(point[0], point[1]);
    if (loc >= 0 && loc !== hovered) {
      hovered = loc;
      showTile(loc);
      redraw(false);
    }
  });
  function endDrag() {
    drag = null;
    view.classList.remove("dragging");
  }
  view.addEventListener("pointerup", endDrag);
  view.addEventListener("pointercancel", endDrag);
  view.addEventListener("wheel", function (event) {
    event.preventDefault();
    const point = localPoint(event);
    zoomAt(Math.pow(1.2, -event.deltaY / 100), point[0], point[1]);
  }, { passive: false });
  view.addEventListener("keydown", function (event) {
    const width = view.clientWidth, height = view.clientHeight, step = 60;
    if (event.key === "+" || event.key === "=") zoomAt(1.25, width / 2, height / 2);
    else if (event.key === "-") zoomAt(0.8, width / 2, height / 2);
    else if (event.key === "0") fit();
    else if (event.key === "ArrowLeft") { ox += step; redraw(); }
    else if (event.key === "ArrowRight") { ox -= step; redraw(); }
    else if (event.key === "ArrowUp") { oy += step; redraw(); }
    else if (event.key === "ArrowDown") { oy -= step; redraw(); }
    else return;
    event.preventDefault();
  });
  document.getElementById("zoom-in").addEventListener("click", function () {
    zoomAt(1.25, view.clientWidth / 2, view.clientHeight / 2);
  });
  document.getElementById("zoom-out").addEventListener("click", function () {
    zoomAt(0.8, view.clientWidth / 2, view.clientHeight / 2);
  });
  document.getElementById("zoom-fit").addEventListener("click", fit);
  Object.keys(layers).forEach(function (name) {
    const box = document.getElementById("layer-" + name);
    layers[name] = box.checked;
    box.addEventListener("change", function () { layers[name] = box.checked; redraw(); });
  });
  window.addEventListener("resize", function () { redraw(); });
  if (window.ResizeObserver)
    new ResizeObserver(function () {
      if (fitPending) fit();
      else redraw();
    }).observe(view);

  // ---- the tile panel ----

  function setText(id, text) { document.getElementById(id).textContent = text; }
  function showTile(loc) {
    const cls = classes[tiles["class"][loc]], flags = tiles.flags[loc];
    setText("tile-column", String(loc % W));
    setText("tile-row", String(Math.floor(loc / W)));
    setText("tile-location", String(loc));
    setText("tile-word", "0x" + tiles.word[loc].toString(16).toUpperCase().padStart(8, "0"));
    setText("tile-terrain", cls.name);
    setText("tile-river", flags & RIVER ? "yes" : "no");
    const bonus = [];
    if (flags & BONUS_1) bonus.push("BONUS_RESOURCE_1");
    if (flags & BONUS_2) bonus.push("BONUS_RESOURCE_2");
    setText("tile-bonus", bonus.length ? bonus.join(", ") : "none");
    setText("tile-special", tiles.special[loc] ? data.special_names[tiles.special[loc]] : "none");
    const start = [];
    if (flags & HUMAN) start.push("human");
    if (flags & COMPUTER) start.push("computer");
    setText("tile-start", start.length ? start.join(" + ") + ", marker " + startAt.get(loc).label : "none");
    const y = tiles.yield[loc];
    setText("tile-yield", y ? y.join(" / ") : "none (not in the yield model)");
    const rating = tiles.rating[loc];
    let ratingText;
    if (rating !== null) ratingText = String(rating) + (rating === 0 ? " (unusable)" : "");
    else if (!cls.land) ratingText = "none (not land)";
    else if (data.ratings_refused) ratingText = "not rated: " + data.ratings_refused;
    else ratingText = "not rated: OCEAN or UNASSIGNED within its city area";
    setText("tile-rating", ratingText);
  }

  // ---- caption and legend ----

  function showCaption() {
    const band = document.getElementById("caption-band"), notice = document.getElementById("debug-notice"),
          caption = document.getElementById("caption");
    band.style.background = colours.caption_background;
    band.style.color = colours.text;
    if (data.debug) {
      notice.textContent = look.debug_notice;
      notice.style.color = colours.debug_caption;
      notice.hidden = false;
    }
    if (data.caption) {
      caption.textContent = data.caption;
      caption.hidden = false;
    }
    band.hidden = !data.debug && !data.caption;
  }

  // Each entry's swatch is drawn by the map's own drawing functions, at a
  // zoom where every mark shows; an entry whose layer is off, or whose marks
  // the present zoom leaves out, is dimmed.
  const SWATCH = 20;
  const legendEntries = [];
  function showLegend() {
    const body = document.getElementById("legend-body"), ratio = window.devicePixelRatio || 1;
    data.legend.forEach(function (entry) {
      const div = element("div", undefined, "entry"), swatch = document.createElement("canvas");
      swatch.width = swatch.height = Math.round(SWATCH * ratio);
      swatch.style.width = swatch.style.height = SWATCH + "px";
      const sw = entry.swatch;
      let layer = null, bonus = false;
      if (sw) {
        const saved = ctx;
        ctx = swatch.getContext("2d");
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        if (sw.marker) {
          drawMarker(SWATCH / 2, SWATCH / 2, look.marker.min_diameter, sw.marker === "human", sw.bitmap);
          layer = "starts";
        } else {
          const t = { cls: classes[sw["class"]], flags: sw.flags, special: sw.special, links: sw.links };
          const r = SWATCH / 2 - 1;
          drawTerrain(t, SWATCH / 2, SWATCH / 2, r, true);
          drawRiver(t, SWATCH / 2, SWATCH / 2, r);
          drawResources(t, SWATCH / 2, SWATCH / 2, r, true);
          if (t.flags & RIVER) layer = "rivers";
          if (t.flags & (BONUS_1 | BONUS_2)) { layer = "resources"; bonus = true; }
          if (t.special) layer = "resources";
        }
        ctx = saved;
      }
      div.append(swatch, element("span", entry.label, "label"), element("span", String(entry.count), "count"));
      body.append(div);
      legendEntries.push({ div: div, layer: layer, bonus: bonus });
    });
  }
  function showLegendState() {
    const bonusShown = scale >= look.bonus_min_scale;
    let bonusHeld = false;
    legendEntries.forEach(function (e) {
      e.div.classList.toggle("hidden", (e.layer !== null && !layers[e.layer]) || (e.bonus && !bonusShown));
      bonusHeld = bonusHeld || e.bonus;
    });
    const note = document.getElementById("legend-note");
    note.textContent = "Bonus marks show from " + look.bonus_min_scale + " px per tile: zoom in to see them.";
    note.hidden = !bonusHeld || bonusShown || !layers.resources;
  }

  // ---- the statistics panel ----

  function element(tag, text, className) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (className) e.className = className;
    return e;
  }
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
    const s = data.stats, body = document.getElementById("stats-body");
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
    row(other, "river tiles", [s.river_tiles], colours.river);
    row(other, "BONUS_RESOURCE_1", [s.bonus_resources.BONUS_RESOURCE_1], colours.bonus_1);
    row(other, "BONUS_RESOURCE_2", [s.bonus_resources.BONUS_RESOURCE_2], colours.bonus_2);
    const specials = s.special_resources;
    row(other, "DEAD_LANDS", [specials.DEAD_LANDS], colours.dead_lands);
    row(other, "SPECIAL_RESOURCE_1", [specials.SPECIAL_RESOURCE_1], colours.special_1);
    row(other, "SPECIAL_RESOURCE_2", [specials.SPECIAL_RESOURCE_2], colours.special_2);
    row(other, "SPECIAL_RESOURCE_3", [specials.SPECIAL_RESOURCE_3], colours.special_3);
    if (specials.other) row(other, "other special", [specials.other], colours.special_other);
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

  document.title = data.title + " \u2013 landloom map";
  setText("title", data.title);
  showCaption();
  showLegend();
  showStats();
  fit();

  // For scripts driving the page: the view point at the centre of a tile.
  window.landloomPage = {
    tileCentre: function (column, row) {
      const box = view.getBoundingClientRect(), X = 2 * column + (row % 2);
      return { x: box.left + ox + (X + 1) * scale / 2, y: box.top + oy + (row + 1) * scale / 2 };
    },
    drawn: function () { return !pending; },
  };
})();
)page";

}  // namespace landloom
