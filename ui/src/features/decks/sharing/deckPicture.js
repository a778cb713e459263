// @ts-check
// The deck picture's layout: a header, a grid of card tiles (8 a row) and a
// footer. Pure geometry and text; the drawing lives in drawDeckPicture.js.
import { counted, money } from "../../../lib/format.js";

export const TILE_WIDTH = 150;
export const TILE_HEIGHT = Math.round(150 * 1.4);
export const GAP = 12;
export const MARGIN = 28;
export const PER_ROW = 8;
export const HEADER = 112;
export const FOOTER = 44;
export const NAME_WIDTH = 134;
export const NAME_LINE = 18;

export const COLORS = {
  background: "#0b0e14",
  emptyTile: "#1a1f2e",
  outline: "#232a3b",
  text: "#e6e9f0",
  subtitle: "#8a93a6",
  footer: "#5c6577",
  title: "#ff7a45",
  badge: "rgba(0, 0, 0, 0.82)",
};

export const FONTS = {
  title: "700 34px Inter, sans-serif",
  subtitle: "400 16px Inter, sans-serif",
  name: "600 13px Inter, sans-serif",
  badge: "700 13px Inter, sans-serif",
  footer: "400 14px Inter, sans-serif",
};

/** @param {number} tiles */
export function pictureSize(tiles) {
  const rows = Math.max(1, Math.ceil(tiles / PER_ROW));
  return {
    width: 2 * MARGIN + PER_ROW * TILE_WIDTH + (PER_ROW - 1) * GAP,
    height: MARGIN + HEADER + rows * TILE_HEIGHT + (rows - 1) * GAP + FOOTER + MARGIN,
  };
}

/** @param {number} index */
export function tilePosition(index) {
  const column = index % PER_ROW;
  const row = Math.floor(index / PER_ROW);
  return { x: MARGIN + column * (TILE_WIDTH + GAP), y: MARGIN + HEADER + row * (TILE_HEIGHT + GAP) };
}

/** @typedef {{ category: string, quantity: number, card: { name: string, cmc?: number | null, image_small?: string | null } }} PictureEntry */

/**
 * The main deck (commander and mainboard) in picture order: commanders first,
 * then by mana value, then by name.
 * @param {PictureEntry[]} entries
 */
export function pictureEntries(entries) {
  return (entries ?? [])
    .filter((e) => e.category === "mainboard" || e.category === "commander")
    .sort(
      (a, b) =>
        Number(b.category === "commander") - Number(a.category === "commander") ||
        (a.card.cmc ?? 0) - (b.card.cmc ?? 0) ||
        a.card.name.localeCompare(b.card.name),
    );
}

/**
 * "{format} · {n} main-deck cards · avg MV {mv} · {value}", the value in the price currency. The
 * picture shows the main deck, so its count is the main deck's; the value is the whole deck's (every
 * section but tokens), and says so when that is more than the main deck.
 * @param {{ format: string }} deck
 * @param {{ total_cards: number, mainboard_cards?: number, average_mana_value: number, estimated_value_usd: number }} stats
 * @param {string} [scope] what the value counts beyond the main deck ("with sideboard"; deckView's valueScope)
 */
export function pictureSubtitle(deck, stats, scope = "") {
  const main = stats.mainboard_cards ?? stats.total_cards;
  return `${deck.format} · ${counted(main, "main-deck card")} · avg MV ${stats.average_mana_value} · ${money(stats.estimated_value_usd)}${scope ? ` ${scope}` : ""}`;
}

/**
 * A card name cut into lines no wider than `maxWidth`, word by word (a word
 * longer than a line stays whole on its own line).
 * @param {string} name
 * @param {(text: string) => number} measure
 * @param {number} [maxWidth]
 */
export function wrapWords(name, measure, maxWidth = NAME_WIDTH) {
  const lines = [];
  let line = "";
  for (const word of name.split(/\s+/).filter(Boolean)) {
    const candidate = line ? `${line} ${word}` : word;
    if (line && measure(candidate) > maxWidth) {
      lines.push(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (line) lines.push(line);
  return lines;
}

/** @param {string} deckName */
export const pictureFileName = (deckName) => `${deckName}.png`;
