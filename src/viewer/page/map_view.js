// The map view: draws a landloom map on a canvas the way the PNG preview
// draws it (diamonds, odd rows half a tile east, the map wrapping east-west;
// numbered start markers, bonus marks and textures from the preview's zoom
// for them, a watermark on a debug map), with zoom, pan, hover, layer
// switches, the preview's legend and caption.  It draws and looks things up
// only: every colour, size, label, caption and fact about a tile comes with
// the page data that landloom-view works out.  Shared by every page that
// shows a map (the viewer's page, the workbench).
//
//   const view = mountMapView(container, pageData, options);
//     container  an element with a size; the view puts its canvas in it and
//                takes the pointer, the wheel and the keys (+ - 0, arrows)
//                over it.
//     options    all optional:
//       layers        initial layers, e.g. { grid: true } (rivers,
//                     resources, starts on and grid off by default)
//       legend        an element that gets the legend's entries
//       legendNote    an element for the note that bonus marks need zoom
//       caption       an element that gets the debug notice and the caption
//       onHover(loc)  the tile (location code) under the pointer changed;
//                     on a start's marker, the start's tile
//       onView({ scale })  the zoom or the position changed; scale in
//                     pixels per tile width
//   view.update(pageData)     draws another map (the view is kept when the
//                             grid keeps its size, else fitted)
//   view.setLayer(name, on)   "rivers", "resources", "starts" or "grid"
//   view.layer(name)          whether a layer is on
//   view.fit()                the whole map in the view
//   view.zoomBy(factor)       zooms about the view's centre
//   view.scale()              pixels per tile width
//   view.tileCentre(column, row)  the page point at a tile's centre
//   view.drawn()              true when nothing is waiting to be drawn
//   view.destroy()            removes the canvas, the legend and caption
//                             entries and every listener
//
// The page data (JSON, as landloom-view embeds it):
//   width, height   the grid in tiles; location code = column + row * width
//   title           the map file's name
//   classes[13]     per tile class (OCEAN ... MOUNTAINS, UNASSIGNED,
//                   unknown): { name, colour "#rrggbb", land, water,
//                   hatched, texture "" | "peak" | "dome" }
//   colours         named colours "#rrggbb": river, bonus_1, bonus_2,
//                   dead_lands, special_1..3, special_other, human, computer,
//                   human_text, computer_text, marker_outline, halo, peak,
//                   ridge, rim, text, caption_background, debug_caption,
//                   background, hatch
//   tiles           one array per field, indexed by location code:
//                   word (tile word), class (index into classes), flags
//                   (river 1, bonus 1 2, bonus 2 4, human start 8, computer
//                   start 16), special (0 none, 1 dead lands, 2..4 special
//                   resources 1..3, 5 other), yield ([food, shield, trade] or
//                   null), rating (number or null), reason (index into
//                   rating_reasons or null)
//   look            bonus_min_scale, texture_min_scale, marker { min_diameter,
//                   tiles_across, outline, halo, label_steps [{ from, dot }] },
//                   debug_notice, watermark (bitmap), watermark_share,
//                   watermark_alpha, watermark_copies
//   starts[]        { location, human, label, bitmap } in location order
//   legend[]        { label, count, swatch } where swatch is null, a tile
//                   { class, flags, special, links } or a marker { marker
//                   "human" | "computer", label, bitmap }
//   caption, debug  the preview's caption and whether it is a debug map
// A bitmap is text in the viewer's font: { width, height, rows: ["0110", ...] }.
// For a page's own panels, not read here: map_size, names (what a map holds,
// by key: river, bonus_1, ..., computer_start), special_names (by the tiles'
// special index), rating_reasons (why a site rates 0), ratings_refused (why
// no site is rated, or ""), stats (the statistics as --json prints them).

/* exported mountMapView */
"use strict";

function mountMapView(container, pageData, options) {
  const opts = options || {};
  const RIVER = 1, BONUS_1 = 2, BONUS_2 = 4;
  const MIN_SCALE = 2, MAX_SCALE = 96;
  // Terrain diamonds reach this many pixels further, over the seam that
  // antialiasing would leave between neighbours.
  const SEAM = 0.4;
  // Which way a river line runs to an adjacent tile: NE, SE, SW, NW as steps
  // of the half-tile column and the row.
  const ADJACENT = [[1, -1], [1, 1], [-1, 1], [-1, -1]];
  const SPECIAL_COLOURS = [null, "dead_lands", "special_1", "special_2", "special_3", "special_other"];
  const SWATCH = 20;

  const canvas = document.createElement("canvas");
  canvas.className = "map-canvas";
  container.append(canvas);
  container.classList.add("map-view");
  if (container.tabIndex < 0) container.tabIndex = 0;
  const screen = canvas.getContext("2d");
  let ctx = screen;  // where the drawing functions draw
  const layers = { rivers: true, resources: true, starts: true, grid: false };
  Object.keys(opts.layers || {}).forEach(function (name) {
    if (name in layers) layers[name] = Boolean(opts.layers[name]);
  });

  let data, W, H, tiles, classes, colours, look, links, startAt;
  // `scale` screen pixels per tile width; (ox, oy) the screen position of
  // the map's north-west corner.  The map repeats east-west without end.
  let scale = 12, ox = 0, oy = 0, hovered = -1, frame = 0;

  // ---- geometry ----

  // X = 2x + (y mod 2) is the half-tile column; tile (x, y) is the diamond
  // around ((X + 1) / 2, (y + 1) / 2) tile widths reaching half a tile width
  // each way, so rows lie half a tile apart.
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

  // Takes a map: the river links (as the preview draws them: to every
  // adjacent river tile, and from land to the last adjacent water tile) and
  // the starts by location.
  function take(next) {
    data = next;
    W = data.width;
    H = data.height;
    tiles = data.tiles;
    classes = data.classes;
    colours = data.colours;
    look = data.look;
    links = new Uint8Array(W * H);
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
    startAt = new Map();
    data.starts.forEach(function (st) { startAt.set(st.location, st); });
  }

  // What the drawing functions draw of a tile.
  function tileOf(loc) {
    return { cls: classes[tiles["class"][loc]], flags: tiles.flags[loc], special: tiles.special[loc], links: links[loc] };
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

  // The textures of the visible tiles (mountains' peaks, hills' domes), over
  // the terrain: the strokes of many tiles go into one path, stroked once per
  // TEXTURE_BATCH tiles, since each stroke call costs more than its pixels.
  // They lie well inside their diamonds, so drawing them after all fills
  // rather than tile by tile changes no pixel of a neighbour.
  const TEXTURE_BATCH = 64;
  function drawTextures(width, height, r) {
    const line = Math.max(1, r / 7);
    const batches = { peak: { path: new Path2D(), count: 0 }, dome: { path: new Path2D(), count: 0 } };
    const stroke = function (kind) {
      const b = batches[kind];
      if (!b.count) return;
      ctx.lineCap = "butt";
      if (kind === "peak") {
        ctx.strokeStyle = colours.peak;
        ctx.lineJoin = "miter";
        ctx.lineWidth = 2 * line / Math.sqrt(1 + 1.2 * 1.2);
      } else {
        ctx.strokeStyle = colours.ridge;
        ctx.lineWidth = 2 * line;
      }
      ctx.stroke(b.path);
      b.path = new Path2D();
      b.count = 0;
    };
    forVisibleTiles(width, height, function (loc, cx, cy) {
      const c = classes[tiles["class"][loc]];
      if (c.hatched || !c.texture) return;
      const kind = c.texture === "peak" ? "peak" : "dome", p = batches[kind].path;
      if (kind === "peak") {
        // Two flanks rising to an apex above the centre.
        const apex = cy - r / 3;
        p.moveTo(cx - r / 2, apex + 0.6 * r);
        p.lineTo(cx, apex);
        p.lineTo(cx + r / 2, apex + 0.6 * r);
      } else {
        // A low dome.
        p.moveTo(cx - r / 3, cy + r / 5);
        p.arc(cx, cy + r / 5, r / 3, Math.PI, 2 * Math.PI);
      }
      if (++batches[kind].count === TEXTURE_BATCH) stroke(kind);
    });
    stroke("peak");
    stroke("dome");
  }

  // The rivers of the visible tiles, in one colour: as with the textures, the
  // shapes of many tiles go into one path, filled (the river's diamond on its
  // tile) and stroked (its reaches towards the adjacent river tiles) once per
  // TEXTURE_BATCH tiles.
  function drawRivers(width, height, r) {
    const width3 = Math.max(1, r / 3);
    let spots = new Path2D(), reaches = new Path2D(), count = 0;
    const paint = function () {
      if (!count) return;
      ctx.fillStyle = ctx.strokeStyle = colours.river;
      ctx.fill(spots);
      ctx.lineWidth = Math.SQRT2 * width3;
      ctx.lineCap = "butt";
      ctx.stroke(reaches);
      spots = new Path2D();
      reaches = new Path2D();
      count = 0;
    };
    forVisibleTiles(width, height, function (loc, cx, cy) {
      const flags = tiles.flags[loc];
      if (!(flags & RIVER) || classes[tiles["class"][loc]].hatched) return;
      spots.moveTo(cx, cy - width3);
      spots.lineTo(cx + width3, cy);
      spots.lineTo(cx, cy + width3);
      spots.lineTo(cx - width3, cy);
      spots.closePath();
      ADJACENT.forEach(function (d, i) {
        if (!(links[loc] & (1 << i))) return;
        reaches.moveTo(cx, cy);
        reaches.lineTo(cx + d[0] * r / 2, cy + d[1] * r / 2);
      });
      if (++count === TEXTURE_BATCH) paint();
    });
    paint();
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
  // with its centre on the screen, on every copy across the wrap: a marker
  // on the seam shows whole on both sides of it.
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
  function drawWatermark(width) {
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
    forVisibleTiles(width, height, function (loc, cx, cy) { drawTerrain(tileOf(loc), cx, cy, r, false); });
    if (textured) drawTextures(width, height, r);
    if (layers.rivers) drawRivers(width, height, r);
    if (layers.resources)
      forVisibleTiles(width, height, function (loc, cx, cy) { drawResources(tileOf(loc), cx, cy, r, bonus); });
    if (layers.grid) {
      ctx.strokeStyle = "rgba(0, 0, 0, 0.45)";
      ctx.lineWidth = 1;
      forVisibleTiles(width, height, function (loc, cx, cy) { diamond(cx, cy, r); ctx.stroke(); });
    }
    if (data.debug) drawWatermark(width);
    // Markers reach beyond their tile: the rows above and below the view too.
    if (layers.starts) {
      const d = markerDiameter();
      forVisibleStarts(width, height, function (st, cx, cy) { drawMarker(cx, cy, d, st.human, st.bitmap); });
    }
    ctx = screen;
    showLegendState();
    baseDirty = false;
  }

  // The pointer's mark: a ring round a start's marker (so that its label
  // stays readable), else the tile's outline.
  function drawHover(width, height) {
    const r = scale / 2;
    forVisibleTiles(width, height, function (loc, cx, cy) {
      if (loc !== hovered) return;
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

  function draw() {
    frame = 0;
    const ratio = window.devicePixelRatio || 1;
    const width = container.clientWidth, height = container.clientHeight;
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
    if (hovered >= 0) drawHover(width, height);
  }
  // Draws at the next frame; `moved` when the map itself must be drawn
  // again (view, layers or map changed), not only the pointer's mark.
  function redraw(moved) {
    if (moved !== false) {
      baseDirty = true;
      if (opts.onView) opts.onView({ scale: scale });
    }
    if (!frame) frame = window.requestAnimationFrame(draw);
  }

  // ---- view ----

  // The room a fitted map needs on each side at `s` pixels per tile, so that
  // the marker of a start near the seam shows whole at both edges: a marker
  // `d` from one edge reaches `reach - d` over it, and its copy beyond the
  // other edge `d + reach`.
  function seamRoom(s) {
    const reach = Math.max(look.marker.min_diameter, look.marker.tiles_across * s) / 2 + look.marker.halo;
    let room = 0;
    data.starts.forEach(function (st) {
      const cx = (halfColumn(st.location) + 1) * s / 2, d = Math.min(cx, W * s - cx);
      if (d < reach) room = Math.max(room, d + reach);
    });
    return room;
  }

  // Set while the view has had no size to fit the map into.
  let fitPending = false;
  function fit() {
    const width = container.clientWidth, height = container.clientHeight;
    fitPending = width === 0 || height === 0;
    if (fitPending) return;
    scale = Math.min(width / W, 2 * height / (H + 1));
    // A smaller scale needs less room: a few steps settle it.
    for (let step = 0; step < 4; step++) scale = Math.min(scale, (width - 2 * seamRoom(scale)) / W);
    scale = Math.max(MIN_SCALE, Math.min(MAX_SCALE, scale));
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
  function zoomBy(factor) { zoomAt(factor, container.clientWidth / 2, container.clientHeight / 2); }
  function localPoint(event) {
    const box = container.getBoundingClientRect();
    return [event.clientX - box.left, event.clientY - box.top];
  }

  // What the pointer points at: a start when it is on its marker (which
  // covers more than its tile), else the tile under it.
  function pointedAt(px, py) {
    let found = -1;
    if (layers.starts) {
      const radius = markerDiameter() / 2;
      forVisibleStarts(container.clientWidth, container.clientHeight, function (st, cx, cy) {
        if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius) found = st.location;
      });
    }
    return found >= 0 ? found : tileAtPoint(px, py);
  }

  let drag = null;
  const listeners = [];
  function listen(target, type, fn, how) {
    target.addEventListener(type, fn, how);
    listeners.push([target, type, fn, how]);
  }
  listen(container, "pointerdown", function (event) {
    drag = { x: event.clientX, y: event.clientY };
    container.setPointerCapture(event.pointerId);
    container.classList.add("dragging");
  });
  listen(container, "pointermove", function (event) {
    if (drag) {
      ox += event.clientX - drag.x;
      oy += event.clientY - drag.y;
      drag = { x: event.clientX, y: event.clientY };
      redraw();
      return;
    }
    const point = localPoint(event);
    const loc = pointedAt(point[0], point[1]);
    if (loc >= 0 && loc !== hovered) {
      hovered = loc;
      if (opts.onHover) opts.onHover(loc);
      redraw(false);
    }
  });
  function endDrag() {
    drag = null;
    container.classList.remove("dragging");
  }
  listen(container, "pointerup", endDrag);
  listen(container, "pointercancel", endDrag);
  listen(container, "wheel", function (event) {
    event.preventDefault();
    const point = localPoint(event);
    zoomAt(Math.pow(1.2, -event.deltaY / 100), point[0], point[1]);
  }, { passive: false });
  listen(container, "keydown", function (event) {
    const step = 60;
    if (event.key === "+" || event.key === "=") zoomBy(1.25);
    else if (event.key === "-") zoomBy(0.8);
    else if (event.key === "0") fit();
    else if (event.key === "ArrowLeft") { ox += step; redraw(); }
    else if (event.key === "ArrowRight") { ox -= step; redraw(); }
    else if (event.key === "ArrowUp") { oy += step; redraw(); }
    else if (event.key === "ArrowDown") { oy -= step; redraw(); }
    else return;
    event.preventDefault();
  });
  listen(window, "resize", function () { redraw(); });
  const observer = window.ResizeObserver ? new ResizeObserver(function () {
    if (fitPending) fit();
    else redraw();
  }) : null;
  if (observer) observer.observe(container);

  // ---- caption and legend ----

  function element(tag, text, className) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (className) e.className = className;
    return e;
  }

  function showCaption() {
    const band = opts.caption;
    if (!band) return;
    band.replaceChildren();
    band.style.background = colours.caption_background;
    band.style.color = colours.text;
    if (data.debug) {
      const notice = element("div", look.debug_notice, "debug-notice");
      notice.style.color = colours.debug_caption;
      band.append(notice);
    }
    if (data.caption) band.append(element("div", data.caption, "caption-text"));
    band.hidden = !data.debug && !data.caption;
  }

  // Each entry's swatch is drawn by the map's own drawing functions, at a
  // zoom where every mark shows; an entry whose layer is off, or whose marks
  // the present zoom leaves out, is dimmed.
  let legendEntries = [];
  function showLegend() {
    legendEntries = [];
    const body = opts.legend;
    if (!body) return;
    body.replaceChildren();
    const ratio = window.devicePixelRatio || 1;
    data.legend.forEach(function (entry) {
      const div = element("div", undefined, "legend-entry"), swatch = document.createElement("canvas");
      swatch.width = swatch.height = Math.round(SWATCH * ratio);
      swatch.style.width = swatch.style.height = SWATCH + "px";
      const sw = entry.swatch;
      let layer = null, bonus = false;
      if (sw) {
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
        ctx = screen;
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
      e.div.classList.toggle("dimmed", (e.layer !== null && !layers[e.layer]) || (e.bonus && !bonusShown));
      bonusHeld = bonusHeld || e.bonus;
    });
    const note = opts.legendNote;
    if (!note) return;
    note.textContent = "Bonus marks show from " + look.bonus_min_scale + " px per tile: zoom in to see them.";
    note.hidden = !bonusHeld || bonusShown || !layers.resources;
  }

  // ---- the view's handle ----

  const api = {
    update: function (next) {
      const sameGrid = next.width === W && next.height === H;
      take(next);
      hovered = -1;
      showCaption();
      showLegend();
      if (sameGrid) redraw();
      else fit();
    },
    setLayer: function (name, on) {
      if (!(name in layers)) throw new Error("no layer " + name);
      layers[name] = Boolean(on);
      redraw();
    },
    layer: function (name) { return layers[name]; },
    fit: fit,
    zoomBy: zoomBy,
    scale: function () { return scale; },
    tileCentre: function (column, row) {
      const box = container.getBoundingClientRect(), X = 2 * column + (row % 2);
      return { x: box.left + ox + (X + 1) * scale / 2, y: box.top + oy + (row + 1) * scale / 2 };
    },
    drawn: function () { return !frame; },
    destroy: function () {
      if (frame) window.cancelAnimationFrame(frame);
      frame = 0;
      listeners.forEach(function (l) { l[0].removeEventListener(l[1], l[2], l[3]); });
      if (observer) observer.disconnect();
      canvas.remove();
      container.classList.remove("map-view", "dragging");
      if (opts.legend) opts.legend.replaceChildren();
      if (opts.caption) opts.caption.replaceChildren();
      legendEntries = [];
    },
  };

  take(pageData);
  showCaption();
  showLegend();
  fit();
  return api;
}
