import { describe, it, expect, beforeEach } from "vitest";
import { basicsPlanText, comboPageUrl, ownedBadge, printingExplanation, printingSwapText, roleLabel } from "./tuningText.js";
import { setCurrency } from "../../../lib/format.js";

describe("tuning texts", () => {
  beforeEach(() => setCurrency("usd"));

  it("encode the outside combo id in its page address", () => {
    expect(comboPageUrl("690-3966")).toBe("https://commanderspellbook.com/combo/690-3966/");
    expect(comboPageUrl("../../evil?x=1#y")).toBe("https://commanderspellbook.com/combo/..%2F..%2Fevil%3Fx%3D1%23y/");
    expect(comboPageUrl("a b/c")).toBe("https://commanderspellbook.com/combo/a%20b%2Fc/");
  });

  it("label roles, other games' roles as sent", () => {
    expect(["ramp", "removal", "card draw", "lands", "other", "pokémon"].map(roleLabel)).toEqual([
      "Ramp & Mana", "Removal & Interaction", "Card Draw", "Lands", "Popular Picks", "pokémon",
    ]);
    expect(ownedBadge(1)).toBe("✓ Owned");
    expect(ownedBadge(3)).toBe("✓ Owned ×3");
  });

  it("explain the printing choice", () => {
    const tail = ". Card choices and quantities don't change — only which printing is used.";
    expect(printingExplanation("cheapest", false, true)).toBe(
      `Every card is swapped to the cheapest available printing of the same card, ignoring printings with no price or $0 (usually data gaps)${tail}`,
    );
    expect(printingExplanation("most_expensive", true, false)).toBe(
      `Every card is swapped to the most expensive available printing of the same card that you already own, allowing $0 / unpriced printings${tail}`,
    );
    expect(printingExplanation("oldest", true, true)).toBe(`Every card is swapped to the oldest available printing of the same card that you already own${tail}`);
  });

  it("report swaps with the signed change", () => {
    const cases = [
      [{ swapped: 0, value_before: 10, value_after: 10 }, "Already optimal — nothing to swap."],
      [{ swapped: 1, value_before: 10, value_after: 12.5 }, "Swapped 1 printing · $10.00 → $12.50 (+$2.50)"],
      [{ swapped: 3, value_before: 10, value_after: 7 }, "Swapped 3 printings · $10.00 → $7.00 (−$3.00)"],
      [{ swapped: 2, value_before: 4, value_after: 4 }, "Swapped 2 printings · $4.00 → $4.00 ($0.00)"],
    ];
    for (const [result, text] of cases) expect(printingSwapText(result)).toBe(text);
  });

  it("report the basic-land plan", () => {
    expect(basicsPlanText({ changed: false, total: 0, counts: [] })).toBe("Nothing to rebalance — add basic lands and some colored cards first.");
    expect(basicsPlanText({ changed: true, total: 10, counts: [["Island", 6], ["Forest", 4]] })).toBe("Rebalanced 10 basics → 6 Island, 4 Forest");
  });
});
