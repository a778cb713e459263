// The figures of the collection panels, apart from their views.
import { counted, money, usd } from "../../../lib/format.js";

// Set completion: owned / total (0 when the set has no printings), and the
// whole percentage shown.
export function completion(row) {
  const fraction = row.total > 0 ? row.owned / row.total : 0;
  return { fraction, percent: Math.round(fraction * 100) };
}

// The sets whose name or code holds the trimmed filter (any case), sorted by
// "complete" (completion, then owned), "owned" or "newest" (release date as
// text, undated last).
export function visibleSets(rows, filter, sort) {
  const needle = String(filter ?? "").trim().toLowerCase();
  const shown = (Array.isArray(rows) ? rows : []).filter(
    (r) => !needle || r.name.toLowerCase().includes(needle) || r.code.toLowerCase().includes(needle),
  );
  const byOwned = (a, b) => b.owned - a.owned;
  const compare = {
    complete: (a, b) => completion(b).fraction - completion(a).fraction || byOwned(a, b),
    owned: byOwned,
    newest: (a, b) => {
      const x = a.released_at ?? "";
      const y = b.released_at ?? "";
      return x < y ? 1 : x > y ? -1 : 0;
    },
  }[sort] ?? byOwned;
  return [...shown].sort(compare);
}

// Bar rows of a breakdown, in the server's order: each row's width is its
// share of the largest value (at least 1).
export function barRows(rows) {
  const list = Array.isArray(rows) ? rows : [];
  const largest = Math.max(1, ...list.map((r) => r.value));
  return list.map((r) => ({ ...r, width: `${(r.value / largest) * 100}%` }));
}

// The sealed panel's tiles: market value and cost basis over every item (an
// unknown price counts 0), the gain over the items with both prices, and how
// many items lack a market price (`unpriced`) or a purchase price (`unpaid`).
export function sealedTotals(items) {
  let market = 0;
  let cost = 0;
  let trackedMarket = 0;
  let trackedCost = 0;
  let unpriced = 0;
  let unpaid = 0;
  let tracked = 0;
  const list = Array.isArray(items) ? items : [];
  for (const item of list) {
    const q = item.quantity;
    market += (item.market_price ?? 0) * q;
    cost += (item.purchase_price ?? 0) * q;
    if (item.market_price == null) unpriced++;
    if (item.purchase_price == null) unpaid++;
    if (item.market_price != null && item.purchase_price != null) {
      trackedMarket += item.market_price * q;
      trackedCost += item.purchase_price * q;
      tracked++;
    }
  }
  const gain = trackedMarket - trackedCost;
  return { market, cost, gain, trackedCost, items: list.length, unpriced, unpaid, tracked };
}

// The sealed tiles' texts: a value no item has a price for is unknown ("—"),
// not $0.00, and the gain's note says what would let it be tracked.
export function sealedTexts(totals) {
  const noMarket = totals.items > 0 && totals.unpriced === totals.items;
  const market = noMarket ? "—" : usd(totals.market);
  const marketNote =
    totals.unpriced === 0 || noMarket
      ? noMarket
        ? "no market price yet"
        : undefined
      : `${counted(totals.unpriced, "item")} without a market price`;
  const gain = totals.tracked === 0 ? (totals.items === 0 ? gainText(0, "usd") : "—") : gainText(totals.gain, "usd");
  let gainNote = gainPercent(totals.gain, totals.trackedCost);
  if (gainNote === null) {
    if (totals.items === 0) gainNote = "add sealed products to track";
    else if (totals.tracked > 0) gainNote = "nothing paid for the priced items";
    else if (totals.unpaid === totals.items) gainNote = noMarket ? "no prices to compare yet" : "add purchase prices to track";
    else gainNote = "nothing to compare yet";
  }
  return { market, marketNote, gain, gainNote };
}

// "+$1.00" or "−$1.00" (a true minus sign) for gains and losses.
export function gainText(value, forceCurrency) {
  return `${value >= 0 ? "+" : "\u2212"}${money(Math.abs(value), forceCurrency)}`;
}

// The tracked share of a gain: "+12.5% on tracked", or null without a cost.
export function gainPercent(gain, trackedCost) {
  if (!(trackedCost > 0)) return null;
  return `${gain >= 0 ? "+" : "\u2212"}${((Math.abs(gain) / trackedCost) * 100).toFixed(1)}% on tracked`;
}

// The copyable trade list: "4 Lightning Bolt", foil copies marked " *F*".
export function tradeListText(entries) {
  return (Array.isArray(entries) ? entries : [])
    .map((e) => `${e.quantity} ${e.card?.name ?? ""}${e.foil ? " *F*" : ""}`)
    .join("\n");
}

// The sealed dialog's quantity: a whole number of at least 1, else 1.
export function sealedQuantity(text) {
  const n = Math.floor(Number(text));
  return Number.isFinite(n) && n >= 1 ? n : 1;
}
