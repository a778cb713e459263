import { describe, it, expect } from "vitest";
import { manaSymbols } from "./mana.js";
import { contrastRatio, inkOn } from "./games.js";
import { chartGeometry } from "./chart.js";
import { isKnownPrintingId } from "./cardIds.js";
import { tcgplayerSearchUrl, cardmarketSearchUrl, tcgplayerMassEntryUrl } from "./shops.js";

describe("mana symbols", () => {
  it("colours mana symbols", () => {
    const [hybrid] = manaSymbols("{W/U}");
    expect(hybrid.background).toBe("#c9a24b");
    expect(manaSymbols("{2/W}")[0]).toMatchObject({ background: "#f5f0d6", color: "#1a1a1a" });
    expect(manaSymbols("{X}")[0]).toMatchObject({ background: "#2a3040", generic: true });
    expect(manaSymbols("{2}{R}").map((s) => s.symbol)).toEqual(["2", "R"]);
    expect(manaSymbols(null)).toEqual([]);
  });

  it("keeps every single-colour symbol's text readable on its swatch (4.5:1)", () => {
    for (const letter of ["W", "U", "B", "R", "G"]) {
      const [s] = manaSymbols(`{${letter}}`);
      expect(contrastRatio(s.background, s.color), letter).toBeGreaterThanOrEqual(4.5);
    }
    expect(manaSymbols("{B}")[0].color).toBe("#f5f5f5");
    expect(manaSymbols("{R}")[0].color).toBe("#0b0e14");
  });
});

describe("contrast", () => {
  it.each([
    ["#ffffff", "#000000", 21],
    ["#777777", "#ffffff", 4.48],
    ["#4b4b57", "#0b0e14", 2.2],
  ])("%s on %s reads at %d:1", (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 1);
  });
  it("picks the light text where the dark one would not read", () => {
    expect(inkOn("#4b4b57")).toBe("#f5f5f5");
    expect(inkOn("#f5f0d6")).toBe("#0b0e14");
  });
});

describe("line chart geometry", () => {
  it("centres a single point and widens flat ranges", () => {
    const one = chartGeometry([{ label: "a", value: 5 }], 120);
    expect(one.xy[0].x).toBe(56 + 284);
    const zeros = chartGeometry([{ label: "a", value: 0 }, { label: "b", value: 0 }]);
    expect([zeros.min, zeros.max]).toEqual([0, 1]);
    const tens = chartGeometry([{ label: "a", value: 10 }, { label: "b", value: 10 }]);
    expect(tens.min).toBeCloseTo(9.5);
    expect(tens.max).toBeCloseTo(10.5);
    expect(chartGeometry([])).toBeNull();
    const two = chartGeometry([{ label: "a", value: 1 }, { label: "b", value: 3 }], 200);
    expect(two.xy.map((p) => [p.x, p.y])).toEqual([[56, 172], [624, 16]]);
  });
});

describe("printing id forms", () => {
  const cases = [
    ["0000579f-7b35-4ed3-b44c-db2a538066fe", true],
    ["yugioh:46986414", true],
    ["lorcana:tfc-1", true],
    ["pokemon:sv1-25", true],
    ["pokemon:../../etc/passwd", false],
    ["lorcana:..", false],
    ["mtg:abc", false],
    ["../x", false],
    ["0000579f7b354ed3b44cdb2a538066fe", false],
    ["", false],
    [null, false],
  ];
  it.each(cases)("%s -> %s", (id, ok) => expect(isKnownPrintingId(id)).toBe(ok));
});

describe("outside addresses", () => {
  it("builds shop addresses per game", () => {
    expect(tcgplayerSearchUrl("mtg", "Sol Ring")).toBe("https://www.tcgplayer.com/search/magic/product?q=Sol%20Ring");
    expect(tcgplayerSearchUrl("chess", "x")).toContain("/search/all/product");
    expect(cardmarketSearchUrl(undefined, "A&B")).toBe("https://www.cardmarket.com/en/Magic/Products/Search?searchString=A%26B");
    expect(cardmarketSearchUrl("yugioh", "x")).toContain("/en/YuGiOh/");
    const mass = tcgplayerMassEntryUrl("pokemon", [
      { card: { name: "Pikachu" }, quantity: 2 }, { card: { name: "Eevee" }, quantity: 1 }, { card: { name: "Pikachu" }, quantity: 1 },
    ]);
    expect(mass).toBe("https://www.tcgplayer.com/massentry?productline=Pokemon&c=" + encodeURIComponent("3 Pikachu||1 Eevee"));
  });
});
