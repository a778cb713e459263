// Renders icon.svg, the program's one picture, into the checked-in icons/32.png, icons/128.png and
// icons/256.png: the hicolor icons of the menu entry and the window's own icon (compiled into the window
// program). Run again after changing the picture (needs the interface's npm packages, scripts/setup):
//   node packaging/linux/render-icons.mjs
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = (name) => fileURLToPath(new URL(name, import.meta.url));
const require = createRequire(here("../../ui/package.json"));
const { chromium } = require("playwright-core");

const SIZES = [32, 128, 256];
const svg = readFileSync(here("icon.svg"), "utf8");

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--force-color-profile=srgb"] });
try {
  const page = await browser.newPage();
  for (const size of SIZES) {
    const png = await page.evaluate(
      async ({ svg, size }) => {
        const image = new Image();
        image.src = `data:image/svg+xml;utf8,${encodeURIComponent(svg)}`;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = canvas.height = size;
        const context = canvas.getContext("2d");
        context.imageSmoothingQuality = "high";
        context.drawImage(image, 0, 0, size, size);
        return canvas.toDataURL("image/png");
      },
      { svg, size },
    );
    const out = here(`icons/${size}.png`);
    writeFileSync(`${out}.part`, Buffer.from(png.slice(png.indexOf(",") + 1), "base64"));
    renameSync(`${out}.part`, out);
    console.log(out);
  }
} finally {
  await browser.close();
}
