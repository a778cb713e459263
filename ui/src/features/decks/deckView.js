// The deck editor's rules that need no core: category labels and section
// order, the extra-deck rule, the legality lookup, sorting and grouping of
// entries, the commander pairing check and the "Move to" targets.
import { count, counted, parseJsonList } from "../../lib/format.js";

export const CATEGORY_LABELS = {
  mainboard: "Main deck",
  extra: "Extra deck",
  sideboard: "Sideboard",
  maybeboard: "Maybeboard",
  commander: "Command zone",
  companion: "Companion",
  token: "Tokens",
};

export const SECTION_ORDER = ["commander", "mainboard", "extra", "sideboard", "maybeboard", "companion", "token"];

export const categoryLabel = (key) => CATEGORY_LABELS[key] ?? key;

const COMMANDER_FORMATS = ["commander", "brawl", "paupercommander", "oathbreaker"];
export const isCommanderFormat = (format) => COMMANDER_FORMATS.includes(String(format ?? "").toLowerCase());

const EXTRA_TYPES = ["fusion", "synchro", "xyz", "link"];
// A Yu-Gi-Oh! card whose type names an Extra Deck kind always lands in "extra".
export function extraDeckCategory(game, typeLine, chosen) {
  if (game !== "yugioh") return chosen;
  const type = String(typeLine ?? "").toLowerCase();
  return EXTRA_TYPES.some((t) => type.includes(t)) ? "extra" : chosen;
}

const normaliseFormat = (text) => String(text ?? "").toLowerCase().replace(/[^a-z0-9]/g, "");

// A card's legalities read once per text: each normalised key with the value
// of the first key in stored order that normalises to it; null for a text
// that is not a JSON object. The editor asks for every card's verdict at each
// render (its tiles, header and format grid), a hundred cards by ten formats.
/** @type {WeakMap<object, { text: string, table: Map<string, string> | null }>} */
const verdictTables = new WeakMap();
function verdictTable(card) {
  const text = card.legalities;
  const known = verdictTables.get(card);
  if (known && known.text === text) return known.table;
  let table = null;
  try {
    const parsed = JSON.parse(text);
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) {
      table = new Map();
      for (const [key, value] of Object.entries(parsed)) {
        const normalised = normaliseFormat(key);
        if (!table.has(normalised)) table.set(normalised, String(value));
      }
    }
  } catch {
    table = null;
  }
  verdictTables.set(card, { text, table });
  return table;
}

// The card's verdict for a format: the value under the key that equals the
// format once both keep only lower-case letters and digits; nothing else.
export function legalityVerdict(card, format) {
  const want = normaliseFormat(format);
  if (!want || typeof card?.legalities !== "string") return null;
  return verdictTable(card)?.get(want) ?? null;
}

export const isIllegalVerdict = (v) => v === "banned" || v === "not_legal";

export const VIEWS = ["stacks", "grid", "text"];
export const GROUPS = [
  ["category", "Category"],
  ["type", "Type"],
  ["mv", "Mana Value"],
  ["color", "Color"],
  ["rarity", "Rarity"],
  ["price", "Price"],
  ["none", "None"],
];
export const SORTS = [
  ["mv", "Mana value"],
  ["name", "Name"],
  ["price", "Price"],
  ["rarity", "Rarity"],
  ["type", "Type"],
];

const TYPE_ORDER = ["Creatures", "Planeswalkers", "Instants", "Sorceries", "Artifacts", "Enchantments", "Battles", "Other", "Lands"];
const TYPE_WORDS = [
  ["Creature", "Creatures"],
  ["Planeswalker", "Planeswalkers"],
  ["Instant", "Instants"],
  ["Sorcery", "Sorceries"],
  ["Artifact", "Artifacts"],
  ["Enchantment", "Enchantments"],
  ["Battle", "Battles"],
];

const isLandType = (typeLine) => /\bLand\b/.test(String(typeLine ?? ""));

export function typeGroup(card) {
  const type = String(card?.type_line ?? "");
  if (isLandType(type)) return "Lands";
  for (const [word, label] of TYPE_WORDS) if (type.includes(word)) return label;
  return "Other";
}

function mvGroup(card) {
  if (isLandType(card?.type_line)) return "Lands";
  const k = Math.min(7, Math.floor(Number(card?.cmc) || 0));
  return k >= 7 ? "MV 7+" : `MV ${Math.max(0, k)}`;
}

const COLOR_NAMES = { W: "White", U: "Blue", B: "Black", R: "Red", G: "Green" };
function colorGroup(card) {
  if (isLandType(card?.type_line)) return "Lands";
  const colors = parseJsonList(card?.colors);
  if (colors.length === 0) return "Colorless";
  if (colors.length > 1) return "Multicolor";
  return COLOR_NAMES[colors[0]] ?? colors[0];
}

function rarityGroup(card) {
  const r = String(card?.rarity ?? "");
  return r === "" ? "Other" : r[0].toUpperCase() + r.slice(1);
}

function priceGroup(card) {
  const p = card?.usd;
  if (typeof p !== "number" || !Number.isFinite(p)) return "No price";
  if (p >= 10) return "$10+";
  if (p >= 5) return "$5 – 10";
  if (p >= 1) return "$1 – 5";
  if (p >= 0.25) return "$0.25 – 1";
  return "< $0.25";
}

const GROUPERS = {
  category: (e) => (e.custom_category ?? "").trim() || "Uncategorized",
  type: (e) => typeGroup(e.card),
  mv: (e) => mvGroup(e.card),
  color: (e) => colorGroup(e.card),
  rarity: (e) => rarityGroup(e.card),
  price: (e) => priceGroup(e.card),
  none: () => "",
};

const FIXED_ORDER = {
  type: TYPE_ORDER,
  mv: ["MV 0", "MV 1", "MV 2", "MV 3", "MV 4", "MV 5", "MV 6", "MV 7+", "Lands"],
  color: ["White", "Blue", "Black", "Red", "Green", "Multicolor", "Colorless", "Lands"],
  rarity: ["Mythic", "Rare", "Uncommon", "Common", "Special", "Bonus", "Other"],
  price: ["$10+", "$5 – 10", "$1 – 5", "$0.25 – 1", "< $0.25", "No price"],
};

const RARITY_RANK = { mythic: 0, rare: 1, uncommon: 2, common: 3 };
const byName = (a, b) => String(a.card?.name ?? "").localeCompare(String(b.card?.name ?? ""));

export function sortEntries(entries, key) {
  const keyOf = {
    mv: (e) => Number(e.card?.cmc) || 0,
    name: () => 0,
    price: (e) => -(typeof e.card?.usd === "number" ? e.card.usd : 0),
    rarity: (e) => RARITY_RANK[String(e.card?.rarity ?? "").toLowerCase()] ?? 9,
    type: (e) => TYPE_ORDER.indexOf(typeGroup(e.card)),
  }[key] ?? (() => 0);
  return [...entries].sort((a, b) => keyOf(a) - keyOf(b) || byName(a, b));
}

export const groupOf = (entry, mode) => (GROUPERS[mode] ?? GROUPERS.none)(entry);

// Groups in their fixed order, then the other labels in locale order with
// "Uncategorized" last; each group's entries sorted by the sort key.
export function groupEntries(entries, mode, sortKey) {
  const groups = new Map();
  for (const e of sortEntries(entries, sortKey)) {
    const label = groupOf(e, mode);
    if (!groups.has(label)) groups.set(label, []);
    groups.get(label).push(e);
  }
  const fixed = FIXED_ORDER[mode] ?? [];
  const rest = [...groups.keys()]
    .filter((l) => !fixed.includes(l))
    .sort((a, b) => (a === "Uncategorized") - (b === "Uncategorized") || a.localeCompare(b));
  return [...fixed.filter((l) => groups.has(l)), ...rest].map((label) => ({ label, entries: groups.get(label) }));
}

// The copies an entry counts for: its quantity, a negative one counting 0.
const copiesOf = (entry) => Math.max(0, Number(entry.quantity) || 0);

export const quantityOf = (entries) => entries.reduce((n, e) => n + copiesOf(e), 0);

const MAIN_CATEGORIES = ["mainboard", "commander"];

// Every card count the editor shows, from one pass, counted the way the
// core's deck statistics count them: `total` and the type counts take every
// category but tokens (sideboard and maybeboard included), `main` the
// mainboard and command zone; `byCategory` holds each category's copies.
export function deckCounts(entries) {
  const counts = { total: 0, main: 0, lands: 0, creatures: 0, others: 0, byCategory: {} };
  for (const e of entries ?? []) {
    const q = copiesOf(e);
    counts.byCategory[e.category] = (counts.byCategory[e.category] ?? 0) + q;
    if (e.category === "token") continue;
    counts.total += q;
    if (MAIN_CATEGORIES.includes(e.category)) counts.main += q;
    const type = String(e.card?.type_line ?? "").toLowerCase();
    if (type.includes("land")) counts.lands += q;
    else if (type.includes("creature")) counts.creatures += q;
    else counts.others += q;
  }
  return counts;
}

// "100 in the main deck · 6 maybeboard": where the deck size's copies are.
export function deckSizeParts(counts) {
  return [`${count(counts.main)} in the main deck`, ...asideParts(counts)].join(" · ");
}

// What the deck's estimated value (every section but tokens) counts beyond the main deck, as its
// label says it: "" when the deck is all main deck, "with sideboard" when the sideboard is all else,
// "with every section" otherwise. The comparison of decks values the main decks alone.
export function valueScope(counts) {
  const aside = Object.entries(counts.byCategory).filter(([key, n]) => n > 0 && key !== "token" && !MAIN_CATEGORIES.includes(key));
  if (aside.length === 0) return "";
  return aside.length === 1 && aside[0][0] === "sideboard" ? "with sideboard" : "with every section";
}

// The copies outside the main deck, by section: ["15 sideboard", "6 maybeboard"].
export function asideParts(counts) {
  const parts = [];
  for (const key of SECTION_ORDER) {
    if (MAIN_CATEGORIES.includes(key) || key === "token") continue;
    const n = counts.byCategory[key] ?? 0;
    if (n > 0) parts.push(`${count(n)} ${categoryLabel(key).toLowerCase()}`);
  }
  for (const [key, n] of Object.entries(counts.byCategory)) {
    if (!SECTION_ORDER.includes(key) && n > 0) parts.push(`${count(n)} ${key}`);
  }
  return parts;
}

// The categories a card can be moved to, per game, without its own.
export function moveTargets(game, from) {
  const targets =
    game === "yugioh"
      ? ["mainboard", "extra", "sideboard", "token"]
      : game === "mtg"
        ? ["mainboard", "sideboard", "maybeboard", "companion", "token"]
        : ["mainboard", "sideboard", "token"];
  return targets.filter((t) => t !== from);
}

// Which sections show: those with entries, and always the main deck and
// tokens, the command zone in commander-style formats and the extra deck for
// Yu-Gi-Oh! decks. A filter that nothing passes hides every section.
export function visibleSections(entries, { format, game, filtering }) {
  return SECTION_ORDER.filter((key) => {
    const has = entries.some((e) => e.category === key);
    if (filtering) return has;
    return has || key === "mainboard" || key === "token" || (key === "commander" && isCommanderFormat(format)) || (key === "extra" && game === "yugioh");
  });
}

const lower = (v) => String(v ?? "").toLowerCase();

export function canBeCommander(card) {
  const type = lower(card?.type_line);
  return (type.includes("legendary") && type.includes("creature")) || lower(card?.oracle_text).includes("can be your commander");
}

const isBackground = (card) => lower(card?.type_line).includes("background") && lower(card?.oracle_text).includes("can be your commander");

// The name after "partner with " up to a "(" or the end of the line.
function partnerWithName(card) {
  const m = /partner with ([^(\n]*)/.exec(lower(card?.oracle_text));
  return m ? m[1].trim() : null;
}

function legalPair(a, b) {
  const ta = lower(a?.oracle_text);
  const tb = lower(b?.oracle_text);
  if (ta.includes("partner") && tb.includes("partner") && !ta.includes("partner with") && !tb.includes("partner with")) return true;
  const pa = partnerWithName(a);
  const pb = partnerWithName(b);
  if (pa && pb && pa === lower(b?.name) && pb === lower(a?.name)) return true;
  if (ta.includes("friends forever") && tb.includes("friends forever")) return true;
  if ((ta.includes("doctor's companion") && lower(b?.type_line).includes("doctor")) || (tb.includes("doctor's companion") && lower(a?.type_line).includes("doctor")))
    return true;
  if ((ta.includes("choose a background") && isBackground(b)) || (tb.includes("choose a background") && isBackground(a))) return true;
  return false;
}

const EDH_BANNED_COMMANDERS = ["rofellos, lord of leaves", "braids, cabal minion", "erayo, soratami ascendant"];

// Whether `card` may join the command zone beside the deck's commander
// entries: {ok: false, error} or {ok: true, warning?}.
export function commanderCheck(card, commanderEntries) {
  if (!canBeCommander(card)) return { ok: false, error: "Only legendary creatures (or “can be your commander” cards) can go in the command zone." };
  const others = commanderEntries.filter((e) => e.card?.scryfall_id !== card?.scryfall_id).map((e) => e.card);
  if (isBackground(card) && others.length === 0)
    return { ok: false, error: "A Background can only be a commander alongside a “Choose a Background” commander — add that commander first." };
  if (others.length >= 2) return { ok: false, error: "A deck can have at most two commanders (a partner pair)." };
  if (others.length === 1 && !legalPair(card, others[0]))
    return {
      ok: false,
      error: `“${card?.name}” and “${others[0]?.name}” aren’t a legal commander pair — two commanders need matching Partner, a reciprocal “Partner with”, Friends forever, Doctor’s companion + a Doctor, or Choose a Background + a Background.`,
    };
  if (EDH_BANNED_COMMANDERS.includes(lower(card?.name))) return { ok: true, warning: `${card.name} is banned as a commander in EDH (still legal in the 99).` };
  if (legalityVerdict(card, "commander") === "banned") return { ok: true, warning: `${card.name} is banned in the Commander format.` };
  return { ok: true };
}

// The entries that pass the tag, text and focus filters.
export function filterEntries(entries, { tag, text, focus, sortKey }) {
  const needle = String(text ?? "").trim().toLowerCase();
  const focusKeys = focus
    ? new Set(groupEntries(entries, focus.mode, sortKey).find((g) => g.label === focus.label)?.entries.map((e) => e.id) ?? [])
    : null;
  return entries.filter((e) => {
    if (tag && !(e.tags ?? []).some((t) => t.toLowerCase() === tag.toLowerCase())) return false;
    if (needle && !lower(e.card?.name).includes(needle) && !lower(e.card?.type_line).includes(needle)) return false;
    if (focusKeys && !focusKeys.has(e.id)) return false;
    return true;
  });
}

// Toggling a tag removes every tag equal to it ignoring case, or appends it.
export function toggleTag(tags, tag) {
  const has = tags.some((t) => t.toLowerCase() === tag.toLowerCase());
  return has ? tags.filter((t) => t.toLowerCase() !== tag.toLowerCase()) : [...tags, tag];
}

// What a deck lacks from the collection, in cards and in copies: "2 cards missing
// (50 copies)", or "1 card missing" when one copy is all it lacks.
export function missingLine(report) {
  const copies = Math.max(0, (report.total_cards ?? 0) - (report.owned_cards ?? 0));
  const cards = `${counted(report.missing_count, "card")} missing`;
  return copies > report.missing_count ? `${cards} (${counted(copies, "copy", "copies")})` : cards;
}
