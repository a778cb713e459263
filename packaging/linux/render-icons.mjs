// Renders icon.svg, the program's one picture, into the checked-in icons/32.png, icons/128.png and
// icons/256.png: the hicolor icons of the menu entry and the window's own icon (compiled into the window
// program). Run again after changing the picture (needs the interface's npm packages, scripts/setup):
//   node packaging/linux/render-icons.mjs
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { svgToPngs, writePicture } from "../../ui/tools/svg-to-png.mjs";

const here = (name) => fileURLToPath(new URL(name, import.meta.url));

const SIZES = [32, 128, 256];
const svg = readFileSync(here("icon.svg"), "utf8");

const pictures = await svgToPngs(svg, SIZES, { smoothing: "high" });
SIZES.forEach((size, i) => writePicture(here(`icons/${size}.png`), pictures[i]));
