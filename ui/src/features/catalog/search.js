// Pure helpers of the Cards page: the search request, paging and saved searches.
export const PAGE_SIZE = 60;
export const MAX_SAVED = 12;

// Unset keys are left out; the page never sends cmc bounds.
export function buildSearchRequest({ text, colors, rarity, setCode, format, sort, offset }) {
  const query = {};
  const trimmed = (text ?? "").trim();
  if (trimmed) query.text = trimmed;
  if (colors && colors.length) query.colors = [...colors];
  if (rarity) query.rarity = rarity;
  if (setCode) query.set_code = setCode;
  if (format) query.format = format;
  query.sort = sort || "name";
  query.limit = PAGE_SIZE;
  query.offset = offset ?? 0;
  return query;
}

export function pageInfo(offset, total) {
  const page = Math.floor(offset / PAGE_SIZE) + 1;
  const pages = Math.max(1, Math.ceil(total / PAGE_SIZE));
  return {
    page,
    pages,
    showPager: total > PAGE_SIZE,
    hasPrev: offset > 0,
    hasNext: offset + PAGE_SIZE < total,
    prevOffset: Math.max(0, offset - PAGE_SIZE),
    nextOffset: offset + PAGE_SIZE,
  };
}

export function toggleValue(list, value) {
  return list.includes(value) ? list.filter((v) => v !== value) : [...list, value];
}

export function parseSavedSearches(stored) {
  if (typeof stored !== "string" || stored === "") return [];
  try {
    const list = JSON.parse(stored);
    if (!Array.isArray(list)) return [];
    return list.filter((e) => e && typeof e.text === "string" && typeof e.name === "string");
  } catch {
    return [];
  }
}

// Newest first, one entry per text, at most twelve. An empty text changes nothing.
export function addSavedSearch(list, text) {
  const trimmed = (text ?? "").trim();
  if (!trimmed) return list;
  const entry = { name: trimmed.slice(0, 40), text: trimmed };
  return [entry, ...list.filter((e) => e.text !== trimmed)].slice(0, MAX_SAVED);
}

export function removeSavedSearch(list, text) {
  return list.filter((e) => e.text !== text);
}

export function chunk(list, n) {
  const out = [];
  for (let i = 0; i < list.length; i += n) out.push(list.slice(i, i + n));
  return out;
}

// Detail-view rule: Yu-Gi-Oh! fusion, synchro, xyz and link monsters always
// belong to the extra deck.
export function deckCategoryFor(game, typeLine, chosen) {
  if (game === "yugioh" && /fusion|synchro|xyz|link/i.test(typeLine ?? "")) return "extra";
  return chosen;
}

// Price trend of a printing's dollar history: points with a usd value, the
// label being month and day of the capture time.
export function priceTrend(history) {
  const points = (history ?? [])
    .filter((h) => h && typeof h.usd === "number")
    .map((h) => ({ label: String(h.captured_at ?? "").slice(5, 10), value: h.usd }));
  if (points.length < 2) return { points, change: null };
  const first = points[0].value;
  const last = points[points.length - 1].value;
  const change = first === 0 ? 0 : ((last - first) / first) * 100;
  return { points, change };
}

export function formatChange(change) {
  return `${change >= 0 ? "+" : ""}${change.toFixed(1)}%`;
}

// The cost sorts order by the card's cost figure, named as each game names it
// (Pokémon cards have none, so they have no cost sorts).
const COST_SORT_LABEL = { mtg: "Mana value", lorcana: "Ink cost", yugioh: "Level" };

export function sortsFor(game) {
  const cost = COST_SORT_LABEL[game || "mtg"];
  return [
    ["name", "Sort: Name"],
    ...(cost ? [["cmc", `${cost} ↑`], ["cmc_desc", `${cost} ↓`]] : []),
    ["price", "Price ↓"], ["price_asc", "Price ↑"], ["rarity", "Rarity"], ["released", "Newest"],
  ];
}

// The search box's example, in terms of the active game's cards.
const EXAMPLES = {
  mtg: 't:instant cmc<=3 c:wu  or  !"Sol Ring"',
  lorcana: 't:song cmc<=3 o:draw  or  !"Mickey Mouse - Brave Little Tailor"',
  pokemon: 't:trainer o:draw  or  !"Pikachu"',
  yugioh: 't:spell o:draw  or  !"Dark Magician"',
};

export const searchPlaceholder = (game) => `Search — try  ${EXAMPLES[game] ?? EXAMPLES.mtg}  (press / anywhere)`;

// The keys of the search language that compare numbers, as the core reads them.
const NUMBER_KEYS = ["cmc", "mv", "manavalue", "pow", "power", "tou", "toughness", "loy", "loyalty"];

/**
 * The terms of a search text that compare a number but give none ("cmc>=", "-pow<"): the core leaves
 * such a term out, so the page asks for the number instead of seeming to ignore it.
 * @param {string} text
 * @returns {string[]}
 */
export function termsWithoutNumber(text) {
  const out = [];
  for (const term of String(text ?? "").split(/\s+/)) {
    const m = /^-?([a-z]+)(>=|<=|!=|[:=<>])$/i.exec(term);
    if (m && NUMBER_KEYS.includes(m[1].toLowerCase())) out.push(term);
  }
  return out;
}
