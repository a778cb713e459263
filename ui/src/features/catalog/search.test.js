import { describe, it, expect } from "vitest";
import { buildSearchRequest, pageInfo, addSavedSearch, removeSavedSearch, parseSavedSearches, chunk, deckCategoryFor, priceTrend, formatChange, searchPlaceholder, sortsFor, termsWithoutNumber } from "./search.js";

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
});

describe("per-game search texts", () => {
  it.each([
    ["mtg", "Mana value ↑", /t:instant cmc<=3 c:wu {2}or {2}!"Sol Ring"/],
    ["lorcana", "Ink cost ↑", /t:song/],
    ["yugioh", "Level ↑", /t:spell/],
    ["pokemon", undefined, /t:trainer/],
  ])("%s sorts by %s and its hint speaks of its own cards", (game, costSort, hint) => {
    const labels = sortsFor(game).map(([, label]) => label);
    expect(labels.find((l) => l.endsWith("↑") && !l.startsWith("Price"))).toBe(costSort);
    expect(labels).toContain("Sort: Name");
    expect(searchPlaceholder(game)).toMatch(hint);
    if (game !== "mtg") expect(searchPlaceholder(game)).not.toMatch(/c:wu|Sol Ring/);
  });
});

describe("terms that compare a number but give none", () => {
  it.each([
    ["cmc>=", ["cmc>="]],
    ["bolt cmc>= t:instant", ["cmc>="]],
    ["-pow< mv:", ["-pow<", "mv:"]],
    ["cmc>=3", []],
    ["CMC<=", ["CMC<="]],
    ["o:draw t:", []],
    ["", []],
  ])("%j", (text, terms) => expect(termsWithoutNumber(text)).toEqual(terms));
});
