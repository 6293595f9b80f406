// The interactive page of landloom-view in a real browser: the system's
// chromium, headless, driven through puppeteer-core (which downloads no
// browser).  Checks that the page loads without a console error or a network
// request, that the map view matches a stored picture, that every layer
// toggle changes the picture and back, and that pointing at known tiles shows
// their known values.
//   node page_test.mjs PAGE.html EXPECT.json REFERENCE.png OUT_DIR [--update]
// --update writes the reference picture from this run instead of comparing.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const [pagePath, expectPath, referencePath, outDir] = process.argv.slice(2, 6).map((p) => resolve(p));
const update = process.argv.includes("--update");
const VIEWPORT = { width: 1000, height: 640, deviceScaleFactor: 1 };
// A pixel differs when a channel differs by more than CHANNEL_TOLERANCE; the
// picture matches when at most PIXEL_SHARE of its pixels differ (antialiased
// edges may fall a little differently between builds of the browser).
const CHANNEL_TOLERANCE = 40;
const PIXEL_SHARE = 0.005;

const failures = [];
function check(ok, message) {
  if (!ok) failures.push(message);
}

const profile = mkdtempSync(join(tmpdir(), "landloom-chromium-"));
const args = [
  "--headless",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  `--user-data-dir=${profile}`,
];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // the sandbox refuses root

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: false,  // --headless is among the arguments
  args,
  defaultViewport: VIEWPORT,
});
try {
  const page = await browser.newPage();
  const pageUrl = pathToFileURL(pagePath).href;
  page.on("console", (message) => {
    if (message.type() === "error") failures.push(`console error: ${message.text()}`);
  });
  page.on("pageerror", (error) => failures.push(`page error: ${error.message}`));
  page.on("request", (request) => {
    if (request.url() !== pageUrl) failures.push(`request for ${request.url()}`);
  });
  await page.goto(pageUrl, { waitUntil: "load" });
  await page.waitForFunction(() => window.landloomPage && window.landloomPage.drawn());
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
    const compare = await browser.newPage();
    const result = await compare.evaluate(async (a, b, channelTolerance) => {
      const load = (data) => new Promise((done, fail) => {
        const image = new Image();
        image.onload = () => done(image);
        image.onerror = () => fail(new Error("cannot decode a picture"));
        image.src = "data:image/png;base64," + data;
      });
      const pixels = (image) => {
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, image.width, image.height).data;
      };
      const [ia, ib] = [await load(a), await load(b)];
      if (ia.width !== ib.width || ia.height !== ib.height)
        return { size: `${ia.width}x${ia.height} against ${ib.width}x${ib.height}` };
      const [pa, pb] = [pixels(ia), pixels(ib)];
      let differing = 0;
      for (let i = 0; i < pa.length; i += 4) {
        if (Math.max(Math.abs(pa[i] - pb[i]), Math.abs(pa[i + 1] - pb[i + 1]), Math.abs(pa[i + 2] - pb[i + 2])) >
            channelTolerance)
          differing++;
      }
      return { differing, total: pa.length / 4 };
    }, picture.toString("base64"), reference.toString("base64"), CHANNEL_TOLERANCE);
    await compare.close();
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

  // Pointing at known tiles shows their known values.
  const expected = JSON.parse(readFileSync(expectPath, "utf8"));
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
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}

if (failures.length) {
  for (const f of failures) console.error(`FAIL: ${f}`);
  process.exit(1);
}
console.log("page test: all checks passed");
