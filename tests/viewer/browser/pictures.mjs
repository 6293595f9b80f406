// Two PNG pictures compared pixel by pixel in the browser itself (which
// decodes them), on a blank page of its own: a pixel differs when a channel
// differs by more than `channelTolerance`.  Gives {size} when the sizes
// differ, else {differing, total}.  Shared by the pages' browser tests.
export async function comparePictures(browser, picture, reference, channelTolerance) {
  const compare = await browser.newPage();
  try {
    return await compare.evaluate(async (a, b, tolerance) => {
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
            tolerance)
          differing++;
      }
      return { differing, total: pa.length / 4 };
    }, picture.toString("base64"), reference.toString("base64"), channelTolerance);
  } finally {
    await compare.close();
  }
}
