// Renders the window's background grain, a 160 × 160 tile of fractal noise, into
// src/assets/grain.png. The tile is the picture the style sheet once drew through an SVG filter on every
// paint (the filter below, unchanged); as a picture it costs the web view one decode instead of a filter
// pass over the whole window. Run again only to change the grain:
//   node tools/render-grain.mjs
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const SIZE = 160;
const svg =
  `<svg xmlns='http://www.w3.org/2000/svg' width='${SIZE}' height='${SIZE}'>` +
  `<filter id='n'><feTurbulence type='fractalNoise' baseFrequency='0.8' numOctaves='2'/></filter>` +
  `<rect width='100%' height='100%' filter='url(#n)'/></svg>`;

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--force-color-profile=srgb"] });
try {
  const page = await browser.newPage();
  const png = await page.evaluate(
    async ({ svg, size }) => {
      const image = new Image();
      image.src = `data:image/svg+xml;utf8,${encodeURIComponent(svg)}`;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = size;
      canvas.getContext("2d").drawImage(image, 0, 0, size, size);
      return canvas.toDataURL("image/png");
    },
    { svg, size: SIZE },
  );
  const out = fileURLToPath(new URL("../src/assets/grain.png", import.meta.url));
  writeFileSync(out, Buffer.from(png.slice(png.indexOf(",") + 1), "base64"));
  console.log(out);
} finally {
  await browser.close();
}
