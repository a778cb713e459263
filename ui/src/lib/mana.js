import { MAGIC_COLORS, inkOn } from "./games.js";

const COLOR_LETTERS = ["W", "U", "B", "R", "G"];

// One badge per {…} symbol of a cost text, coloured by the symbol's colours.
export function manaSymbols(cost) {
  if (typeof cost !== "string" || cost === "") return [];
  const out = [];
  for (const m of cost.matchAll(/\{([^}]*)\}/g)) {
    const symbol = m[1];
    const colors = symbol.split("/").filter((p) => COLOR_LETTERS.includes(p));
    const generic = /^\d+$/.test(symbol) || symbol === "X" || symbol === "C";
    let background, color;
    if (colors.length === 1) {
      background = MAGIC_COLORS[colors[0]].hex;
      // Dark text on the light swatches; the black swatch takes a light one to stay readable.
      color = inkOn(background, colors[0] === "W" ? "#1a1a1a" : "#0b0e14");
    } else if (colors.length >= 2) {
      background = "#c9a24b";
      color = "#0b0e14";
    } else {
      background = "#2a3040";
      color = "#c7cede";
    }
    out.push({ symbol, colors, generic, background, color });
  }
  return out;
}
