// The interactive page of landloom-view in a real browser: the system's
// chromium, headless, driven through puppeteer-core (which downloads no
// browser).  Checks that the page loads without a console error or a network
// request, that the map view matches a stored picture, that every layer
// toggle changes the picture and back, that bonus marks show only from the
// preview's zoom for them, that pointing at known tiles shows their known
// values (an unusable site with the reason), that the caption, the legend
// and (on a debug map) the debug notice show, and that the page's policy
// allows its own scripts and styles and nothing else: no violation while it
// works, and a script put into it does not run.
//   node page_test.mjs PAGE.html EXPECT.json REFERENCE.png OUT_DIR DEBUG_PAGE.html SEAM_PAGE.html [--update]
// --update writes the reference picture from this run instead of comparing.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";
import { chromiumLaunchOptions } from "./chromium.mjs";
import { comparePictures } from "./pictures.mjs";

const [pagePath, expectPath, referencePath, outDir, debugPagePath, seamPagePath] =
  process.argv.slice(2, 8).map((p) => resolve(p));
const update = process.argv.includes("--update");
const VIEWPORT = { width: 1000, height: 640, deviceScaleFactor: 1 };
// A pixel differs when a channel differs by more than CHANNEL_TOLERANCE; the
// picture matches when at most PIXEL_SHARE of its pixels differ (antialiased
// edges may fall a little differently between builds of the browser).
const CHANNEL_TOLERANCE = 40;
const PIXEL_SHARE = 0.005;

const failures = [];
// Set while the test puts a script into a page for the policy to refuse.
let refusalsExpected = false;
function check(ok, message) {
  if (!ok) failures.push(message);
}

const profile = mkdtempSync(join(tmpdir(), "landloom-chromium-"));

const browser = await puppeteer.launch(chromiumLaunchOptions(profile, { defaultViewport: VIEWPORT }));
try {
  // Opens a page, failing on any console error or request.
  const open = async (path) => {
    const page = await browser.newPage();
    const pageUrl = pathToFileURL(path).href;
    page.on("console", (message) => {
      if (message.type() !== "error") return;
      if (refusalsExpected && message.text().includes("Content Security Policy")) return;
      failures.push(`console error: ${message.text()}`);
    });
    page.on("pageerror", (error) => failures.push(`page error: ${error.message}`));
    page.on("request", (request) => {
      if (request.url() !== pageUrl) failures.push(`request for ${request.url()}`);
    });
    // Every refusal of the policy, from before the page's first script on.
    await page.evaluateOnNewDocument(() => {
      window.policyViolations = [];
      document.addEventListener("securitypolicyviolation", (e) =>
        window.policyViolations.push(`${e.violatedDirective}: ${e.blockedURI || "inline"} ${e.sample || ""}`));
    });
    await page.goto(pageUrl, { waitUntil: "load" });
    await page.waitForFunction(() => window.landloomPage && window.landloomPage.drawn());
    return page;
  };
  // The text of the element, or null when there is none or it is hidden.
  const text = (page, selector) =>
    page.evaluate((s) => {
      const e = document.querySelector(s);
      return e && !e.hidden && !e.closest("[hidden]") ? e.textContent : null;
    }, selector);
  const page = await open(pagePath);
  const mapView = await page.$("#map-view");
  const settled = async () => {
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.waitForFunction(() => window.landloomPage.drawn());
  };
  const shot = async () => {
    await settled();
    return mapView.screenshot({ type: "png" });
  };

  // The picture of the whole map as the page first shows it.
  const picture = await shot();
  writeFileSync(join(outDir, "page-actual.png"), picture);
  if (update) {
    writeFileSync(referencePath, picture);
    console.log(`reference picture written: ${referencePath}`);
  } else {
    const reference = readFileSync(referencePath);
    const result = await comparePictures(browser, picture, reference, CHANNEL_TOLERANCE);
    if (result.size) {
      check(false, `the map view is ${result.size} pixels of the reference`);
    } else {
      console.log(`map view: ${result.differing} of ${result.total} pixels differ from the reference`);
      check(result.differing <= PIXEL_SHARE * result.total,
            `the map view differs from ${referencePath} in ${result.differing} of ${result.total} pixels ` +
            `(see ${join(outDir, "page-actual.png")})`);
    }
  }

  // Every layer toggle changes the picture, and toggling back restores it.
  for (const layer of ["rivers", "resources", "starts", "grid"]) {
    await page.click(`#layer-${layer}`);
    const toggled = await shot();
    check(!toggled.equals(picture), `switching the ${layer} layer changes nothing`);
    await page.click(`#layer-${layer}`);
    check((await shot()).equals(picture), `switching the ${layer} layer twice does not restore the picture`);
  }

  // Bonus marks show from the zoom the preview draws them at, not below it:
  // the pixel where the eastern mark of a tile with BONUS_RESOURCE_2 sits
  // (a COAST tile) is the plain terrain colour below that zoom and not above.
  const expected = JSON.parse(readFileSync(expectPath, "utf8"));
  const bonusTile = expected.tiles.find((t) => t.bonus === "BONUS_RESOURCE_2" && t.special === "none");
  const zoom = async () => Number((await text(page, "#zoom-level")).match(/[0-9.]+/)[0]);
  const markPixel = () => page.evaluate((c, r, terrain) => {
    const data = JSON.parse(document.getElementById("map-data").textContent);
    const canvas = document.querySelector("#map-view canvas"), box = canvas.getBoundingClientRect();
    const at = window.landloomPage.tileCentre(c, r);
    const scale = Number(document.getElementById("zoom-level").textContent.match(/[0-9.]+/)[0]);
    const x = Math.floor(at.x - box.left + scale / 3), y = Math.floor(at.y - box.top);
    return { pixel: Array.from(canvas.getContext("2d").getImageData(x, y, 1, 1).data),
             terrain: data.classes.find((k) => k.name === terrain).colour, threshold: data.look.bonus_min_scale };
  }, bonusTile.column, bonusTile.row, bonusTile.terrain);
  const differsFromTerrain = (probe) => {
    const plain = [1, 3, 5].map((i) => parseInt(probe.terrain.slice(i, i + 2), 16));
    return Math.max(...plain.map((v, i) => Math.abs(v - probe.pixel[i]))) > CHANNEL_TOLERANCE;
  };
  await mapView.focus();
  const threshold = (await markPixel()).threshold;
  while ((await zoom()) >= threshold) { await page.keyboard.press("-"); await settled(); }
  const below = await markPixel();
  check(!differsFromTerrain(below), `bonus mark drawn at zoom ${await zoom()}, below ${threshold} px/tile: ${below.pixel}`);
  while ((await zoom()) < threshold) { await page.keyboard.press("+"); await settled(); }
  const above = await markPixel();
  check(differsFromTerrain(above), `no bonus mark at zoom ${await zoom()}, from ${threshold} px/tile: ${above.pixel}`);
  await page.keyboard.press("0");
  await settled();

  // Pointing at known tiles shows their known values.
  const fields = ["column", "row", "location", "word", "terrain", "river", "bonus", "special", "start", "yield",
                  "rating"];
  for (const tile of expected.tiles) {
    const centre = await page.evaluate((c, r) => window.landloomPage.tileCentre(c, r), tile.column, tile.row);
    await page.mouse.move(centre.x, centre.y);
    const shown = await page.evaluate((names) => {
      const out = {};
      for (const name of names) out[name] = document.getElementById("tile-" + name).textContent;
      return out;
    }, fields);
    for (const field of fields) {
      check(shown[field] === String(tile[field]),
            `tile ${tile.column}, ${tile.row}: ${field} shows "${shown[field]}", expected "${tile[field]}"`);
    }
  }
  await settled();
  writeFileSync(join(outDir, "page-hovered.png"), await page.screenshot({ type: "png" }));

  // The statistics panel shows the map's size and its starts.
  const stats = await page.$eval("#stats-body", (e) => e.textContent);
  check(stats.includes("30 \u00d7 46 tiles (1380), map size 35"), `statistics panel: "${stats.slice(0, 80)}..."`);

  // The caption of the run that wrote the map, no debug notice, and a
  // legend of what the map holds with the counts of the statistics.
  check((await text(page, "#caption-band .caption-text")) === expected.caption,
        `caption "${await text(page, "#caption-band .caption-text")}", expected "${expected.caption}"`);
  check((await text(page, "#caption-band .debug-notice")) === null, "a debug notice on a map that is no debug map");
  // The legend names things as the statistics do.
  const legend = await page.$$eval("#legend-body .legend-entry", (es) => es.map((e) => e.textContent));
  for (const entry of ["DESERT638", "RIVER23", "human start1", "computer start2"])
    check(legend.includes(entry), `legend ${JSON.stringify(legend)} lacks "${entry}"`);
  check(stats.includes("RIVER") && stats.includes("DEAD_LANDS"), "the statistics name things otherwise than the legend");

  // The policy: the page's own scripts and styles by digest, nothing inline
  // beside them; nothing was refused while the page worked, and a script
  // put into the page later is refused and does not run.
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (e) => e.content);
  check(/script-src 'sha256-[A-Za-z0-9+/=]+'/.test(policy) && !policy.includes("unsafe"), `policy "${policy}"`);
  check((await page.evaluate(() => window.policyViolations)).length === 0,
        `policy violations: ${await page.evaluate(() => window.policyViolations.join("; "))}`);
  refusalsExpected = true;
  const injected = await page.evaluate(() => new Promise((done) => {
    const script = document.createElement("script");
    script.textContent = "window.injectedRan = true;";
    document.body.append(script);
    setTimeout(() => done({ ran: window.injectedRan === true, refused: window.policyViolations.length }), 100);
  }));
  check(!injected.ran && injected.refused > 0, `an injected inline script: ${JSON.stringify(injected)}`);
  const handlerRan = await page.evaluate(() => new Promise((done) => {
    const button = document.createElement("button");
    button.setAttribute("onclick", "window.handlerRan = true");
    document.body.append(button);
    button.click();
    setTimeout(() => done(window.handlerRan === true), 100);
  }));
  check(!handlerRan, "an inline event handler put into the page ran");
  await settled();
  refusalsExpected = false;

  // The map view as another page mounts it: a second view of the same
  // data draws, takes a layer switch and another map, and leaves nothing
  // behind when destroyed.
  const api = await page.evaluate(() => new Promise((done) => {
    const data = JSON.parse(document.getElementById("map-data").textContent);
    const box = document.createElement("div"), legend = document.createElement("div");
    box.style.width = "300px";
    box.style.height = "200px";
    document.body.append(box, legend);
    const seen = [];
    const view = window.mountMapView(box, data, { legend, onView: (v) => seen.push(v.scale) });
    const other = JSON.parse(JSON.stringify(data));
    other.legend = other.legend.slice(0, 2);
    requestAnimationFrame(() => {
      const drawn = Array.from(box.querySelector("canvas").getContext("2d").getImageData(150, 100, 1, 1).data);
      view.setLayer("grid", true);
      const grid = view.layer("grid");
      view.update(other);
      const entries = legend.children.length;
      view.destroy();
      done({ drawn, grid, entries, seen: seen.length, left: box.children.length + legend.children.length,
             fitted: view.scale() > 0 });
    });
  }));
  check(api.drawn[3] === 255 && api.grid && api.entries === 2 && api.seen > 0 && api.left === 0 && api.fitted,
        `a second map view: ${JSON.stringify(api)}`);

  // A debug map says so above the map.
  const debug = await open(debugPagePath);
  const notice = await text(debug, "#caption-band .debug-notice");
  check(notice !== null && notice.replace(/\u00a0/g, " ") === "DEBUG MAP \u2014 not playable",
        `debug notice "${notice}"`);
  writeFileSync(join(outDir, "debug-page.png"), await debug.screenshot({ type: "png" }));

  // Starts on the seam show whole at both edges of the fitted map: the
  // marker where its tile is and its copy a map's width away, both inside
  // the view and drawn (the human's at column 0 of row 4, the computer's at
  // the last column of row 1).
  const seam = await open(seamPagePath);
  const seamMarkers = await seam.evaluate(() => {
    const data = JSON.parse(document.getElementById("map-data").textContent);
    const canvas = document.querySelector("#map-view canvas"), box = canvas.getBoundingClientRect();
    const scale = Number(document.getElementById("zoom-level").textContent.match(/[0-9.]+/)[0]);
    const reach = Math.max(data.look.marker.min_diameter, data.look.marker.tiles_across * scale) / 2;
    const ink = canvas.getContext("2d");
    const out = [];
    for (const [column, row, colour] of [[0, 4, data.colours.human], [data.width - 1, 1, data.colours.computer]]) {
      const at = window.landloomPage.tileCentre(column, row);
      for (const x of [at.x, at.x + (column === 0 ? 1 : -1) * data.width * scale]) {
        // A point of the disc inside its outline, clear of the label.
        const px = Math.round(x - box.left), py = Math.round(at.y - box.top - 0.6 * reach);
        const pixel = Array.from(ink.getImageData(px, py, 1, 1).data.slice(0, 3));
        const want = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
        out.push({ column, whole: x - reach >= box.left && x + reach <= box.right,
                   drawn: pixel.every((v, i) => Math.abs(v - want[i]) <= 8), pixel });
      }
    }
    return out;
  });
  for (const m of seamMarkers)
    check(m.whole && m.drawn, `marker of the start at column ${m.column} on the seam: ${JSON.stringify(m)}`);
  writeFileSync(join(outDir, "seam-page.png"), await seam.screenshot({ type: "png" }));
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}

if (failures.length) {
  for (const f of failures) console.error(`FAIL: ${f}`);
  process.exit(1);
}
console.log("page test: all checks passed");
