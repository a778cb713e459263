import { describe, it, expect } from "vitest";
import { buildSearchRequest, pageInfo, addSavedSearch, removeSavedSearch, parseSavedSearches, chunk, deckCategoryFor, priceTrend, formatChange } from "./search.js";
import { manaSymbols } from "./mana.js";
import { chartGeometry } from "./chart.js";
import { isKnownPrintingId } from "./cardIds.js";
import { tcgplayerSearchUrl, cardmarketSearchUrl, tcgplayerMassEntryUrl } from "./shops.js";
import { isOpenableUrl } from "../bridge/shell.js";

describe("search request", () => {
  it("leaves unset keys out and never sends cmc bounds", () => {
    expect(buildSearchRequest({ text: "  bolt ", colors: [], sort: "", offset: 0 })).toEqual({
      text: "bolt", sort: "name", limit: 60, offset: 0,
    });
    const full = buildSearchRequest({ text: "x", colors: ["R", "W"], rarity: "rare", setCode: "lea", format: "modern", sort: "cmc", offset: 120 });
    expect(full).toEqual({ text: "x", colors: ["R", "W"], rarity: "rare", set_code: "lea", format: "modern", sort: "cmc", limit: 60, offset: 120 });
  });

  it("pages by sixty", () => {
    expect(pageInfo(0, 60).showPager).toBe(false);
    expect(pageInfo(0, 61)).toMatchObject({ page: 1, pages: 2, showPager: true, hasPrev: false, hasNext: true });
    expect(pageInfo(60, 61)).toMatchObject({ page: 2, pages: 2, hasNext: false, prevOffset: 0 });
    expect(pageInfo(0, 0).pages).toBe(1);
  });
});

describe("saved searches", () => {
  it("keeps one entry per text, newest first, at most twelve", () => {
    let list = [];
    list = addSavedSearch(list, "a");
    list = addSavedSearch(list, "b");
    list = addSavedSearch(list, "a");
    expect(list.map((e) => e.text)).toEqual(["a", "b"]);
    for (let i = 0; i < 13; i++) list = addSavedSearch(list, `q${i}`);
    expect(list).toHaveLength(12);
    expect(list[11].text).toBe("q1");
    expect(addSavedSearch(list, "   ")).toBe(list);
    const long = "x".repeat(50);
    expect(addSavedSearch([], long)[0]).toEqual({ name: "x".repeat(40), text: long });
  });

  it("removes every entry with a text and reads bad storage as empty", () => {
    expect(removeSavedSearch([{ name: "a", text: "a" }, { name: "b", text: "b" }, { name: "a", text: "a" }], "a")).toEqual([{ name: "b", text: "b" }]);
    for (const bad of [null, "", "{", "{}", "[1,2]"]) expect(parseSavedSearches(bad)).toEqual([]);
  });
});

describe("card helpers", () => {
  it("chunks lists", () => {
    expect(chunk([1, 2, 3, 4, 5], 2)).toEqual([[1, 2], [3, 4], [5]]);
    expect(chunk([], 8)).toEqual([]);
  });

  it("sends Yu-Gi-Oh! extra-deck monsters to extra", () => {
    expect(deckCategoryFor("yugioh", "Synchro/Effect Monster", "mainboard")).toBe("extra");
    expect(deckCategoryFor("yugioh", "Effect Monster", "sideboard")).toBe("sideboard");
    expect(deckCategoryFor("mtg", "Creature — Link", "mainboard")).toBe("mainboard");
  });

  it("computes the price trend", () => {
    const h = (pairs) => pairs.map(([d, v]) => ({ captured_at: d, usd: v, usd_foil: null }));
    const t = priceTrend(h([["2024-01-02T00:00:00Z", 2], ["2024-01-03T00:00:00Z", null], ["2024-01-04T00:00:00Z", 3]]));
    expect(t.points).toEqual([{ label: "01-02", value: 2 }, { label: "01-04", value: 3 }]);
    expect(formatChange(t.change)).toBe("+50.0%");
    expect(formatChange(priceTrend(h([["2024-01-02", 0], ["2024-01-03", 5]])).change)).toBe("+0.0%");
    expect(priceTrend(h([["2024-01-02", 1]])).change).toBeNull();
  });

  it("colours mana symbols", () => {
    const [hybrid] = manaSymbols("{W/U}");
    expect(hybrid.background).toBe("#c9a24b");
    expect(manaSymbols("{2/W}")[0]).toMatchObject({ background: "#f5f0d6", color: "#1a1a1a" });
    expect(manaSymbols("{X}")[0]).toMatchObject({ background: "#2a3040", generic: true });
    expect(manaSymbols("{2}{R}").map((s) => s.symbol)).toEqual(["2", "R"]);
    expect(manaSymbols(null)).toEqual([]);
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

  const urls = [
    ["https://example.com/a?b=1", true],
    ["http://example.com", true],
    ["HTTPS://EXAMPLE.COM/", true],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
    ["/relative", false],
    ["example.com", false],
    [" https://example.com", false],
    ["https://user:pw@example.com", false],
    ["tallowmere://app/", false],
    [42, false],
  ];
  it.each(urls)("opener accepts %s: %s", (url, ok) => expect(isOpenableUrl(url)).toBe(ok));
});
