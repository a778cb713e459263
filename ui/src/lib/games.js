// Per-game tables shared by every page, and the document-root markers the
// style sheet keys its palette and game accents on.
import { readStored, writeStored } from "./storage.js";

export const GAME_IDS = ["mtg", "lorcana", "pokemon", "yugioh"];

const ACCENTS = { mtg: "#e8863c", lorcana: "#b06fd0", pokemon: "#f0c020", yugioh: "#7fb2f0" };

const known = (id) => (typeof id === "string" ? id.toLowerCase() : "");

export function accentVar(id) {
  const g = known(id);
  return ACCENTS[g] ? `var(--game-accent-${g})` : undefined;
}

export function accentHex(id) {
  return ACCENTS[known(id)];
}

const DESCRIPTORS = {
  mtg: { costLabel: "Mana value", colorLabel: "Colors", hasCurve: true, hasPower: true, isMagic: true },
  lorcana: { costLabel: "Ink cost", colorLabel: "Ink", hasCurve: true, hasPower: true, isMagic: false },
  pokemon: { costLabel: "HP", colorLabel: "Type", hasCurve: false, hasPower: false, isMagic: false },
  yugioh: { costLabel: "Level", colorLabel: "Attribute", hasCurve: true, hasPower: true, isMagic: false },
};

export function gameDescriptor(game) {
  return DESCRIPTORS[game || "mtg"] ?? DESCRIPTORS.mtg;
}

// The relative luminance of a colour "#rrggbb" (WCAG 2.1).
const luminance = (hex) => {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
/** How far apart two colours "#rrggbb" read (WCAG 2.1's contrast ratio, 1 to 21). */
export function contrastRatio(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}
/** Text on a swatch of `hex`: `dark` where it reads at 4.5:1, else a light text. */
export const inkOn = (hex, dark = "#0b0e14") => (contrastRatio(hex, dark) >= 4.5 ? dark : "#f5f5f5");

export const MAGIC_COLORS = {
  W: { name: "White", hex: "#f5f0d6" },
  U: { name: "Blue", hex: "#3b82f6" },
  B: { name: "Black", hex: "#4b4b57" },
  R: { name: "Red", hex: "#ef4444" },
  G: { name: "Green", hex: "#22c55e" },
  C: { name: "Colorless", hex: "#9ca3af" },
};

const COLOR_VALUES = {
  mtg: ["W", "U", "B", "R", "G"].map((v) => [v, MAGIC_COLORS[v].hex]),
  lorcana: [
    ["Amber", "#f0a92a"], ["Amethyst", "#9b59b6"], ["Emerald", "#2ecc71"],
    ["Ruby", "#e0503a"], ["Sapphire", "#3a86e0"], ["Steel", "#8a95a6"],
  ],
  pokemon: [
    ["Grass", "#2ecc71"], ["Fire", "#e0503a"], ["Water", "#3a86e0"], ["Lightning", "#f0c020"],
    ["Psychic", "#a05ac0"], ["Fighting", "#c0603a"], ["Darkness", "#404050"], ["Metal", "#8a95a6"],
    ["Dragon", "#b0902a"], ["Fairy", "#e080b0"], ["Colorless", "#c0c0b0"],
  ],
  yugioh: [
    ["DARK", "#6a4a8a"], ["LIGHT", "#e0d060"], ["EARTH", "#8a7050"], ["WATER", "#3a86e0"],
    ["FIRE", "#e0503a"], ["WIND", "#5ac080"], ["DIVINE", "#e0c040"],
  ],
};

export const FALLBACK_COLOR = "#8a95a6";

export function colorValues(game) {
  return (COLOR_VALUES[game || "mtg"] ?? []).map(([value]) => value);
}

export function colorOf(game, value) {
  const entry = (COLOR_VALUES[game || "mtg"] ?? []).find(([v]) => v === value);
  return entry ? entry[1] : FALLBACK_COLOR;
}

const FORMATS = {
  mtg: [
    ["standard", "Standard"], ["pioneer", "Pioneer"], ["modern", "Modern"], ["legacy", "Legacy"],
    ["vintage", "Vintage"], ["commander", "Commander"], ["pauper", "Pauper"], ["brawl", "Brawl"],
    ["historic", "Historic"], ["alchemy", "Alchemy"], ["oathbreaker", "Oathbreaker"],
    ["penny", "Penny Dreadful"], ["premodern", "Premodern"],
  ],
  lorcana: [["core", "Core"], ["infinity", "Infinity Constructed"]],
  pokemon: [["standard", "Standard"], ["expanded", "Expanded"], ["unlimited", "Unlimited"]],
  yugioh: [["advanced", "Advanced"], ["traditional", "Traditional"]],
};

export function gameFormats(game) {
  return (FORMATS[game || "mtg"] ?? []).map(([key, label]) => ({ key, label }));
}

export function foilLabel(game) {
  return game === "pokemon" ? "Holofoil" : "Foil";
}

const RARITY_CLASSES = {
  common: "text-muted",
  uncommon: "text-slate-300",
  rare: "text-yellow-400",
  mythic: "text-orange-400",
  special: "text-purple-400",
  bonus: "text-purple-400",
};

export function rarityClass(rarity) {
  return RARITY_CLASSES[known(rarity)] ?? "text-muted";
}

// Root markers. Anything but the four known ids is applied as Magic.
export function applyActiveGame(game) {
  const id = GAME_IDS.includes(game) ? game : "mtg";
  if (typeof document !== "undefined") document.documentElement.setAttribute("data-game", id);
  writeStored("tm_active_game", id);
  return id;
}

export function readStoredGame() {
  return readStored("tm_active_game") ?? "mtg";
}

export function applyTheme(dark) {
  if (typeof document === "undefined") return;
  document.documentElement.classList.toggle("light", !dark);
}

// The stored setting means dark unless it is exactly "false".
export const isDarkSetting = (value) => value !== "false";

// Formats offered for new decks and imports: a starting list, replaced by the
// active game's formats once the core has listed the supported games.
const STARTING_FORMATS = ["commander", "standard", "modern", "pioneer", "legacy", "vintage", "pauper", "casual"];
let activeFormats = STARTING_FORMATS;

export const getActiveFormats = () => activeFormats;

export function applySupportedGames(list) {
  const active = Array.isArray(list) ? list.find((g) => g && g.active) : null;
  if (active && Array.isArray(active.formats) && active.formats.length > 0) activeFormats = [...active.formats];
}
