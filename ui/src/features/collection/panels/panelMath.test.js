import { describe, it, expect, beforeEach } from "vitest";
import { setCurrency } from "../../../lib/format.js";
import { barRows, completion, gainPercent, gainText, sealedQuantity, sealedTexts, sealedTotals, tradeListText, visibleSets } from "./panelMath.js";

beforeEach(() => setCurrency("usd"));

const set = (code, name, owned, total, released_at = null) => ({ code, name, owned, total, released_at, value_owned: 0 });

describe("set completion", () => {
  it("completion of a set, 0 for one without printings", () => {
    expect(completion(set("a", "A", 1, 3))).toEqual({ fraction: 1 / 3, percent: 33 });
    expect(completion(set("a", "A", 2, 0))).toEqual({ fraction: 0, percent: 0 });
    expect(completion(set("a", "A", 5, 5)).percent).toBe(100);
  });

  it("filters by name or code and sorts three ways", () => {
    const rows = [
      set("M10", "Magic 2010", 2, 4, "2009-07-17"),
      set("LEA", "Limited Edition Alpha", 4, 8, "1993-08-05"),
      set("ZZZ", "Test Set", 1, 0),
      set("DOM", "Dominaria", 3, 3, "2018-04-27"),
    ];
    const codes = (list) => list.map((r) => r.code);
    expect(codes(visibleSets(rows, "", "complete"))).toEqual(["DOM", "LEA", "M10", "ZZZ"]);
    expect(codes(visibleSets(rows, "", "owned"))).toEqual(["LEA", "DOM", "M10", "ZZZ"]);
    expect(codes(visibleSets(rows, "", "newest"))).toEqual(["DOM", "M10", "LEA", "ZZZ"]);
    expect(codes(visibleSets(rows, "  alpha ", "owned"))).toEqual(["LEA"]);
    expect(codes(visibleSets(rows, "m1", "owned"))).toEqual(["M10"]);
    expect(visibleSets(rows, "nothing like it", "owned")).toEqual([]);
  });
});

describe("breakdown bars", () => {
  it("scale to the largest value, at least 1", () => {
    expect(barRows([{ label: "Red", count: 2, value: 50 }, { label: "Blue", count: 1, value: 25 }]).map((r) => r.width))
      .toEqual(["100%", "50%"]);
    expect(barRows([{ label: "Lands", count: 4, value: 0.5 }])[0].width).toBe("50%");
    expect(barRows([])).toEqual([]);
  });
});

describe("sealed products", () => {
  const items = [
    { quantity: 2, purchase_price: 100, market_price: 130 },
    { quantity: 1, purchase_price: null, market_price: 50 },
    { quantity: 3, purchase_price: 10, market_price: null },
  ];
  it("market value, cost basis and the gain over items with both prices", () => {
    expect(sealedTotals(items)).toEqual({ market: 310, cost: 230, gain: 60, trackedCost: 200, items: 3, unpriced: 1, unpaid: 1, tracked: 1 });
    expect(sealedTexts(sealedTotals(items))).toEqual({
      market: "$310.00",
      marketNote: "1 item without a market price",
      gain: "+$60.00",
      gainNote: "+30.0% on tracked",
    });
    expect(gainText(60)).toBe("+$60.00");
    expect(gainText(-5.5)).toBe("\u2212$5.50");
    expect(gainPercent(60, 200)).toBe("+30.0% on tracked");
    expect(gainPercent(-20, 200)).toBe("\u221210.0% on tracked");
  });
  it("without tracked items the gain is +0 with no percentage", () => {
    const totals = sealedTotals([{ quantity: 1, purchase_price: null, market_price: 50 }]);
    expect(gainText(totals.gain)).toBe("+$0.00");
    expect(gainPercent(totals.gain, totals.trackedCost)).toBeNull();
  });
  it.each([
    ["nothing tracked yet", [], { market: "$0.00", marketNote: undefined, gain: "+$0.00", gainNote: "add sealed products to track" }],
    [
      "purchase prices but no market price",
      [{ quantity: 1, purchase_price: 90, market_price: null }, { quantity: 2, purchase_price: 40, market_price: null }],
      { market: "—", marketNote: "no market price yet", gain: "—", gainNote: "nothing to compare yet" },
    ],
    [
      "market prices but no purchase price",
      [{ quantity: 1, purchase_price: null, market_price: 50 }],
      { market: "$50.00", marketNote: undefined, gain: "—", gainNote: "add purchase prices to track" },
    ],
    [
      "neither price",
      [{ quantity: 1, purchase_price: null, market_price: null }],
      { market: "—", marketNote: "no market price yet", gain: "—", gainNote: "no prices to compare yet" },
    ],
  ])("with %s the tiles say so", (_, list, texts) => expect(sealedTexts(sealedTotals(list))).toEqual(texts));
  it("reads the dialog's quantity", () => {
    expect([sealedQuantity("3"), sealedQuantity(""), sealedQuantity("0"), sealedQuantity("-2"), sealedQuantity("abc"), sealedQuantity("2.7")])
      .toEqual([3, 1, 1, 1, 1, 2]);
  });
});

describe("trade binder", () => {
  it("copies one line per entry, foils marked", () => {
    expect(tradeListText([
      { quantity: 1, foil: true, card: { name: "Sol Ring" } },
      { quantity: 4, foil: false, card: { name: "Lightning Bolt" } },
    ])).toBe("1 Sol Ring *F*\n4 Lightning Bolt");
    expect(tradeListText([])).toBe("");
  });
});
