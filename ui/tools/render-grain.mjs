// Renders the window's background grain, a 160 × 160 tile of fractal noise, into
// src/assets/grain.png. The tile is the picture the style sheet once drew through an SVG filter on every
// paint (the filter below, unchanged); as a picture it costs the web view one decode instead of a filter
// pass over the whole window. Run again only to change the grain:
//   node tools/render-grain.mjs
import { fileURLToPath } from "node:url";
import { svgToPngs, writePicture } from "./svg-to-png.mjs";

const SIZE = 160;
const svg =
  `<svg xmlns='http://www.w3.org/2000/svg' width='${SIZE}' height='${SIZE}'>` +
  `<filter id='n'><feTurbulence type='fractalNoise' baseFrequency='0.8' numOctaves='2'/></filter>` +
  `<rect width='100%' height='100%' filter='url(#n)'/></svg>`;

const [png] = await svgToPngs(svg, [SIZE]);
writePicture(fileURLToPath(new URL("../src/assets/grain.png", import.meta.url)), png);
