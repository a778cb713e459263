import { describe, it, expect, beforeEach } from "vitest";
import {
  copyValue, parsePurchasePrice, parseTarget, targetLabel, listImportLines, profitLine, allSelected, toggleAll, toggleOne,
  visibleRows,
} from "./collection.js";
import { setCurrency } from "../../lib/format.js";

const item = (quantity, foil, usd, usd_foil) => ({ id: 1, quantity, foil, card: { usd, usd_foil } });

describe("collection page rules", () => {
  beforeEach(() => setCurrency("usd"));

  it("values a copy by its finish, a missing price as 0", () => {
    const cases = [
      [item(2, false, 1.5, 9), 3],
      [item(2, true, 1.5, 9), 18],
      [item(3, true, 2, null), 6], // no foil price: the normal one
      [item(1, false, null, 9), 0], // a normal copy never takes the foil price
      [item(4, true, null, null), 0],
    ];
    for (const [it, want] of cases) expect(copyValue(it)).toBe(want);
  });

  it("reads purchase prices and targets", () => {
    const prices = [["$1,234.50", 1234.5], ["0", 0], [" 3.5 ", 3.5], ["€2", 2], ["£ 4.", 4], [".5", 0.5],
      ["", null], ["abc", null], ["-1", null], ["1.2.3", null], ["1e3", null], ["12 EUR", null]];
    for (const [text, want] of prices) expect(parsePurchasePrice(text), text).toBe(want);
    const targets = [["2.5", 2.5], ["  ", null], ["", null], ["x", null], [" 3 ", 3], ["0", 0]];
    for (const [text, want] of targets) expect(parseTarget(text), text).toBe(want);
  });

  it("labels the target in the chosen currency", () => {
    const cases = [["usd", "≤$"], ["eur", "≤€"], ["tix", "≤tix"], ["gbp", "≤$"]];
    for (const [currency, label] of cases) {
      setCurrency(currency);
      expect(targetLabel()).toBe(label);
    }
  });

  it("words the list import's result", () => {
    expect(listImportLines({ imported: 1, unmatched: [] }, "collection")).toEqual({
      added: "✓ Added 1 card to your collection.", unmatched: null, names: "", toast: "Added 1 card",
    });
    const some = listImportLines({ imported: 0, unmatched: ["Nope", "Nah"] }, "wishlist");
    expect(some.added).toBe("✓ Added 0 cards to your wishlist.");
    expect(some.unmatched).toBe("2 names didn't match a card (check spelling or sync your card database):");
    expect(some.names).toBe("Nope, Nah");
    expect(some.toast).toBe(null);
  });

  it("signs the profit line with a true minus and follows the currency", () => {
    const loss = profitLine({ unrealized: -2.5, roi_percent: -25, tracked_cards: 1, untracked_cards: 3, cost_basis: 10, market_value: 7.5 });
    expect(loss).toEqual({ up: false, amount: "\u2212$2.50", roi: "(\u221225.0%)", footer: "1 card tracked · 3 without a purchase price" });
    const gain = profitLine({ unrealized: 0, roi_percent: 0, tracked_cards: 2, untracked_cards: 0, cost_basis: 0, market_value: 0 });
    expect(gain.amount).toBe("+$0.00");
    expect(gain.footer).toBe("2 cards tracked");
    setCurrency("eur");
    expect(profitLine({ unrealized: 1234.5, roi_percent: 1.25, tracked_cards: 1, untracked_cards: 0 }).amount).toBe("+1.234,50\u00a0€");
  });

  it("selects all, none, and one at a time", () => {
    const items = [{ id: 1 }, { id: 2 }];
    expect(allSelected(new Set(), [])).toBe(false);
    expect(allSelected(new Set([1]), items)).toBe(false);
    expect([...toggleAll(new Set([1]), items)]).toEqual([1, 2]);
    expect([...toggleAll(new Set([1, 2]), items)]).toEqual([]);
    expect([...toggleOne(new Set([1]), 1)]).toEqual([]);
    expect([...toggleOne(new Set([1]), 2)]).toEqual([1, 2]);
  });

  it("keeps only the rows in view, with some to spare", () => {
    const cases = [
      [{ top: 0, height: 400, rowHeight: 40, count: 20000, overscan: 5 }, { start: 0, end: 15 }],
      [{ top: 4000, height: 400, rowHeight: 40, count: 20000, overscan: 5 }, { start: 95, end: 115 }],
      [{ top: -300, height: 400, rowHeight: 40, count: 20000, overscan: 0 }, { start: 0, end: 3 }],
      [{ top: 799990, height: 400, rowHeight: 40, count: 20000, overscan: 5 }, { start: 19994, end: 20000 }],
      [{ top: 0, height: 400, rowHeight: 40, count: 0 }, { start: 0, end: 0 }],
      [{ top: -5000, height: 400, rowHeight: 40, count: 10, overscan: 2 }, { start: 0, end: 2 }],
    ];
    for (const [view, want] of cases) expect(visibleRows(view), JSON.stringify(view)).toEqual(want);
  });
});
