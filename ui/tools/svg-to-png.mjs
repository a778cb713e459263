// Draws an SVG picture into PNG pictures in Debian's Chromium, for the tools that make the checked-in
// pictures (ui/tools/render-grain.mjs, packaging/linux/render-icons.mjs). The colour profile is forced to
// sRGB, so the same SVG gives the same bytes on every machine with the same Chromium.
import { renameSync, writeFileSync } from "node:fs";
import { chromium } from "playwright-core";

/**
 * The SVG text drawn onto a square canvas of each size, as PNG bytes, in the order of `sizes`.
 * `smoothing` is the canvas's image smoothing quality ("low", its default, or "medium", "high"), which
 * matters only where the picture is scaled.
 * @param {string} svg @param {number[]} sizes @param {{ smoothing?: "low" | "medium" | "high" }} [options]
 * @returns {Promise<Buffer[]>}
 */
export async function svgToPngs(svg, sizes, { smoothing = "low" } = {}) {
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--force-color-profile=srgb"] });
  try {
    const page = await browser.newPage();
    const pictures = [];
    for (const size of sizes) {
      const png = await page.evaluate(
        async ({ svg, size, smoothing }) => {
          const image = new Image();
          image.src = `data:image/svg+xml;utf8,${encodeURIComponent(svg)}`;
          await image.decode();
          const canvas = document.createElement("canvas");
          canvas.width = canvas.height = size;
          const context = canvas.getContext("2d");
          context.imageSmoothingQuality = smoothing;
          context.drawImage(image, 0, 0, size, size);
          return canvas.toDataURL("image/png");
        },
        { svg, size, smoothing },
      );
      pictures.push(Buffer.from(png.slice(png.indexOf(",") + 1), "base64"));
    }
    return pictures;
  } finally {
    await browser.close();
  }
}

/**
 * Writes a picture under a temporary name and renames it into place, so a failed run leaves the
 * checked-in picture whole; prints the path.
 * @param {string} path @param {Buffer} png
 */
export function writePicture(path, png) {
  writeFileSync(`${path}.part`, png);
  renameSync(`${path}.part`, path);
  console.log(path);
}
