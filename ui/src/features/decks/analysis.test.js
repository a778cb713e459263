import { describe, it, expect } from "vitest";
import { breakdown, colorCurve, cutAdvice, detectedCombos, formatGrid, manaAdvisories, manaBase, saltScore, saltTotal, COMBOS } from "./analysis.js";
import { deckNameOfFile, isCsvName, isDeckLink, nonBlankLines } from "./dropImport.js";

let nextId = 1;
const entry = (card, extra = {}) => ({ id: nextId++, category: "mainboard", quantity: 1, custom_category: null, tags: [], ...extra, card: { scryfall_id: `p-${nextId}`, ...card } });
const forests = (n) => entry({ name: "Forest", type_line: "Basic Land — Forest", oracle_text: "({T}: Add {G}.)" }, { quantity: n });
const stats = (over) => ({ mainboard_cards: 60, land_count: 24, average_mana_value: 2, color_identity: ["G"], legality: { format: "standard" }, color_distribution: { w: 0, u: 0, b: 0, r: 0, g: 0, c: 0 }, ...over });

describe("mana base", () => {
  it("counts sources of lands and spells against the pips", () => {
    const entries = [forests(20), entry({ name: "Elf", type_line: "Creature", oracle_text: "{T}: Add {G}." }, { quantity: 4 }),
      entry({ name: "Prism", type_line: "Artifact", oracle_text: "Add one mana of any color." })];
    const base = manaBase(entries, stats({ color_distribution: { w: 0, u: 0, b: 0, r: 3, g: 30, c: 0 } }));
    expect(base.lands).toBe(20);
    expect(base.rows.map((r) => [r.letter, r.pips, r.sources, r.ok])).toEqual([
      ["W", 0, 1, true], ["U", 0, 1, true], ["B", 0, 1, true], ["R", 3, 1, false], ["G", 30, 25, true],
    ]);
  });

  it("advises only from 70% of the expected size, with at least one more source", () => {
    const splash = manaBase([forests(24)], stats({ color_distribution: { w: 0, u: 0, b: 0, r: 0, g: 10, c: 0 } }));
    expect(manaAdvisories(splash, stats({ mainboard_cards: 41 }))).toEqual([]);
    expect(manaAdvisories(splash, stats({ mainboard_cards: 42 }))).toEqual([]);
    const red = manaBase([forests(24)], stats({ color_distribution: { w: 0, u: 0, b: 0, r: 1, g: 10, c: 0 } }));
    expect(manaAdvisories(red, stats())).toEqual(["Red is under-sourced — 1 pip but only 0 sources. Around 2 more would match its share of the deck."]);
    const few = manaBase([forests(30)], stats());
    expect(manaAdvisories(few, stats({ mainboard_cards: 100, legality: { format: "commander" } }))).toEqual([
      "30 lands is low for Commander — most run 33–42.",
    ]);
  });

  it("curves colours by rounded mana value, colourless as C", () => {
    const curve = colorCurve([entry({ name: "Gold", cmc: 2.5, colors: '["W","U"]' }), entry({ name: "Rock", cmc: 1, colors: "[]" }), forests(3)]);
    expect(curve.W[3]).toBe(1);
    expect(curve.U[3]).toBe(1);
    expect(curve.C[1]).toBe(1);
    expect(curve.G.every((n) => n === 0)).toBe(true);
  });
});

describe("format grid and breakdown", () => {
  it("needs a main-deck card and no banned or not-legal one", () => {
    const grid = formatGrid([
      entry({ name: "Bolt", legalities: '{"modern":"legal","standard":"not_legal","legacy":"banned"}' }),
      entry({ name: "Bolt", legalities: '{"standard":"not_legal"}' }, { category: "commander" }),
      entry({ name: "Side", legalities: '{"modern":"banned"}' }, { category: "sideboard" }),
    ]);
    const byKey = Object.fromEntries(grid.map((g) => [g.key, g]));
    expect(byKey.modern.legal).toBe(true);
    expect(byKey.standard.failing).toEqual(["Bolt"]);
    expect(byKey.legacy.legal).toBe(false);
    expect(formatGrid([entry({ name: "Side" }, { category: "sideboard" })]).every((g) => !g.legal && g.failing.length === 0)).toBe(true);
  });

  it("counts groups largest first, the main deck alone when asked", () => {
    const entries = [forests(10), entry({ name: "Bear", type_line: "Creature" }, { quantity: 3 }), entry({ name: "Side", type_line: "Instant" }, { category: "sideboard", quantity: 15 })];
    expect(breakdown(entries, "type", false)).toEqual({ rows: [{ label: "Instants", count: 15, pct: 54 }, { label: "Lands", count: 10, pct: 36 }, { label: "Creatures", count: 3, pct: 11 }], total: 28 });
    expect(breakdown(entries, "type", true).total).toBe(13);
  });
});

describe("analysis dialog", () => {
  it("detects the curated combos of the main deck", () => {
    expect(COMBOS.length).toBe(30);
    const found = detectedCombos([entry({ name: "thassa's oracle" }), entry({ name: "Demonic Consultation" }, { category: "commander" }), entry({ name: "Tainted Pact" }, { category: "sideboard" })]);
    expect(found).toEqual([{ pieces: ["Thassa's Oracle", "Demonic Consultation"], result: "Exile your library, then win with Thassa's Oracle." }]);
  });

  it("advises on lands, the top of the curve and the identity", () => {
    const heavy = Array.from({ length: 9 }, (_, i) => entry({ name: `Big ${i}`, cmc: 6, color_identity: '["R"]' }));
    const advice = cutAdvice([...heavy, forests(10)], stats({ land_count: 10, average_mana_value: 3.2 }), "modern");
    expect(advice.messages).toEqual([
      "Only 10 lands — most 60-card decks want around 24.",
      "9 cards cost 5+ mana — the curve is top-heavy; consider trimming a few.",
      "Average mana value is 3.2 — high; cheaper cards would speed the deck up.",
      "9 card(s) fall outside the deck's color identity.",
    ]);
    expect(advice.candidates.length).toBe(8);
    expect(cutAdvice([forests(24)], stats(), "standard").messages).toEqual(["No structural red flags — curve, lands and colors look reasonable."]);
  });

  it("scores salt by name or front face, main deck only", () => {
    expect(saltScore("Stasis")).toBe(3.06);
    expect(saltScore("Thassa's Oracle // Back")).toBe(2.59);
    expect(saltScore("Nothing")).toBe(0);
    expect(saltTotal([entry({ name: "Stasis" }, { quantity: 2 }), entry({ name: "Humility" }, { category: "sideboard" })])).toBeCloseTo(6.12);
  });
});

describe("drop to import", () => {
  it("recognises deck links on one line; a line break anywhere makes a list", () => {
    const cases = [
      ["https://www.moxfield.com/decks/AbC-12_x", true], ["HTTP://archidekt.com/decks/123/slug", true],
      ["https://moxfield.com/decks/abc\n", false], ["https://moxfield.com/decks/abc\r\n", false], [" https://moxfield.com/decks/abc ", true],
      ["https://moxfield.com/decks/abc\nmore", false],
      ["https://archidekt.com/decks/abc", false], ["moxfield.com/decks/abc", false], ["4 Lightning Bolt", false],
    ];
    for (const [text, want] of cases) expect(isDeckLink(text), text).toBe(want);
    expect(isCsvName("my.COLLECTION.CSV")).toBe(true);
    expect(deckNameOfFile("burn.deck.txt")).toBe("burn.deck");
    expect(deckNameOfFile(".txt")).toBe("Imported deck");
    expect(nonBlankLines("a\n\n b\n  \n")).toBe(2);
  });
});
