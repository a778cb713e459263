// @ts-check
// Pure rules of the collection and wishlist pages: a copy's value, the
// answers of the price prompts, the texts of the import results, the
// selection, and which rows of a long list are in view.
import { count, counted, getCurrency, money } from "../../lib/format.js";

export const CONDITIONS = ["NM", "LP", "MP", "HP", "DMG"];

/** @typedef {import("./commands.js").CollectionItem} CollectionItem */

/**
 * The price of one copy of a collection or wishlist row: the foil price for a
 * foil row when known, else the normal price; null when unpriced.
 * @param {{ foil: boolean, card?: { usd?: number | null, usd_foil?: number | null } }} item
 */
export function unitPrice(item) {
  const card = item.card ?? {};
  const unit = item.foil ? card.usd_foil ?? card.usd : card.usd;
  return typeof unit === "number" ? unit : null;
}

/**
 * Quantity times the unit price; a missing price counts 0.
 * @param {CollectionItem} item
 */
export function copyValue(item) {
  return item.quantity * (unitPrice(item) ?? 0);
}

/**
 * The purchase-price prompt's answer as a price, or null when it is refused:
 * currency signs, commas and white space go, the rest must be a decimal
 * number of at least 0 ("$1,234.50" is 1234.5; "", "abc" and "-1" are null).
 * @param {string} text
 */
export function parsePurchasePrice(text) {
  const cleaned = String(text).replace(/[$,€£\s]/g, "");
  if (!/^(\d+(\.\d*)?|\.\d+)$/.test(cleaned)) return null;
  const value = Number(cleaned);
  return Number.isFinite(value) && value >= 0 ? value : null;
}

/**
 * The wishlist target field on leaving it: empty or not a number is no target.
 * @param {string} text
 */
export function parseTarget(text) {
  const trimmed = String(text).trim();
  if (trimmed === "") return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

// The wishlist's target label: "≤" and the sign of the money formatter's currency.
export function targetLabel() {
  const currency = getCurrency();
  return `≤${currency === "eur" ? "€" : currency === "tix" ? "tix" : "$"}`;
}

/**
 * The lines of a list import's result.
 * @param {import("./commands.js").ListImportResult} result
 * @param {string} destination "collection" or "wishlist"
 */
export function listImportLines(result, destination) {
  const n = result.imported;
  const k = result.unmatched.length;
  return {
    added: `✓ Added ${counted(n, "card")} to your ${destination}.`,
    unmatched:
      k > 0
        ? `${counted(k, "name")} didn't match a card (check spelling or sync your card database):`
        : null,
    names: result.unmatched.join(", "),
    toast: n > 0 ? `Added ${counted(n, "card")}` : null,
  };
}

/**
 * The profit panel's figures: sign, amount and return, green for ≥ 0.
 * @param {import("./commands.js").CollectionPnl} pnl
 */
export function profitLine(pnl) {
  const up = pnl.unrealized >= 0;
  const sign = up ? "+" : "\u2212";
  return {
    up,
    amount: `${sign}${money(Math.abs(pnl.unrealized))}`,
    roi: `(${sign}${Math.abs(pnl.roi_percent).toFixed(1)}%)`,
    footer:
      `${counted(pnl.tracked_cards, "card")} tracked` +
      (pnl.untracked_cards > 0 ? ` · ${count(pnl.untracked_cards)} without a purchase price` : ""),
  };
}

/**
 * The header box: ticked when the list is not empty and every item is
 * selected. Clicking it selects every listed item, or clears the selection
 * when all were selected.
 * @param {Set<number>} selected
 * @param {{ id: number }[]} items
 */
export function allSelected(selected, items) {
  return items.length > 0 && items.every((i) => selected.has(i.id));
}
/** @param {Set<number>} selected @param {{ id: number }[]} items */
export function toggleAll(selected, items) {
  return allSelected(selected, items) ? new Set() : new Set(items.map((i) => i.id));
}
/** @param {Set<number>} selected @param {number} id */
export function toggleOne(selected, id) {
  const next = new Set(selected);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

/**
 * The rows of a list of `count` rows of `rowHeight` pixels that a viewport
 * shows, `overscan` rows more on each side: rows [start, end).
 * @param {{ top: number, height: number, rowHeight: number, count: number, overscan?: number }} view
 *   top: how far the viewport's top lies below the list's first row (negative while the list starts below it)
 */
export function visibleRows({ top, height, rowHeight, count, overscan = 8 }) {
  if (count === 0 || rowHeight <= 0) return { start: 0, end: 0 };
  const first = Math.floor(Math.max(0, top) / rowHeight);
  const last = Math.ceil(Math.max(0, top + height) / rowHeight);
  const start = Math.min(count, Math.max(0, first - overscan));
  const end = Math.min(count, Math.max(start, last + overscan));
  return { start, end };
}

/** The copy's card printed as "{SET} #{number}", the set in capitals. */
export const setAndNumber = (/** @type {{ set_code?: string | null, collector_number?: string | null }} */ card) =>
  `${(card.set_code ?? "").toUpperCase()} #${card.collector_number ?? ""}`;
