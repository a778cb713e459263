import { describe, it, expect } from "vitest";
import {
  asideParts, valueScope, commanderCheck, deckCounts, deckSizeParts, extraDeckCategory, filterEntries, groupEntries, legalityVerdict, missingLine, moveTargets, sortEntries,
  quantityOf, toggleTag, visibleSections,
} from "./deckView.js";
import { snapshotOf, pushSnapshot, restoreSnapshot } from "./undo.js";

let nextId = 1;
const entry = (card, extra = {}) => ({ id: nextId++, category: "mainboard", quantity: 1, custom_category: null, tags: [], ...extra, card: { scryfall_id: `p-${card.name}`, ...card } });

describe("deck view rules", () => {
  it("finds a card's verdict by the format's letters and digits", () => {
    const card = { legalities: JSON.stringify({ paupercommander: "banned", "Pre-Modern": "legal", modern: "restricted" }) };
    const cases = [
      ["Pauper Commander", "banned"], ["premodern", "legal"], ["MODERN", "restricted"], ["vintage", null], ["", null],
    ];
    for (const [format, verdict] of cases) expect(legalityVerdict(card, format), format).toBe(verdict);
    expect(legalityVerdict({ legalities: "{nope" }, "modern")).toBe(null);
    expect(legalityVerdict({}, "modern")).toBe(null);
    for (const text of ["[]", '"legal"', "null", "3"]) expect(legalityVerdict({ legalities: text }, "modern"), text).toBe(null);
    // Of two keys that read as the same format, the first in stored order decides.
    expect(legalityVerdict({ legalities: '{"Pre-Modern":"banned","premodern":"legal","pauper":null}' }, "premodern")).toBe("banned");
    expect(legalityVerdict({ legalities: '{"pauper":null}' }, "pauper")).toBe("null");
    // A card read before is read again when its text is not the one read.
    const changing = { legalities: '{"modern":"legal"}' };
    expect(legalityVerdict(changing, "modern")).toBe("legal");
    changing.legalities = '{"modern":"banned"}';
    expect(legalityVerdict(changing, "modern")).toBe("banned");
    changing.legalities = "{nope";
    expect(legalityVerdict(changing, "modern")).toBe(null);
  });

  it("sends Yu-Gi-Oh! extra-deck monsters to the extra deck only", () => {
    const cases = [
      ["yugioh", "Fusion Monster", "mainboard", "extra"], ["yugioh", "XYZ Monster", "sideboard", "extra"],
      ["yugioh", "Link Monster", "mainboard", "extra"], ["yugioh", "Effect Monster", "mainboard", "mainboard"],
      ["mtg", "Creature — Fusion", "mainboard", "mainboard"],
    ];
    for (const [game, type, chosen, want] of cases) expect(extraDeckCategory(game, type, chosen), type).toBe(want);
  });

  it("groups by type in the fixed order, lands last, sorted by mana value then name", () => {
    const entries = [
      entry({ name: "Forest", type_line: "Basic Land — Forest", cmc: 0 }),
      entry({ name: "Zebra", type_line: "Creature — Horse", cmc: 2 }),
      entry({ name: "Ant", type_line: "Creature — Insect", cmc: 2 }),
      entry({ name: "Bolt", type_line: "Instant", cmc: 1 }),
      entry({ name: "Wall", type_line: "Artifact Creature — Wall", cmc: 1 }),
      entry({ name: "Oddity", type_line: "Conspiracy", cmc: 0 }),
    ];
    const groups = groupEntries(entries, "type", "mv").map((g) => [g.label, g.entries.map((e) => e.card.name)]);
    expect(groups).toEqual([["Creatures", ["Wall", "Ant", "Zebra"]], ["Instants", ["Bolt"]], ["Other", ["Oddity"]], ["Lands", ["Forest"]]]);
    const mv = groupEntries(entries, "mv", "name").map((g) => g.label);
    expect(mv).toEqual(["MV 0", "MV 1", "MV 2", "Lands"]);
    const custom = groupEntries([entry({ name: "a" }, { custom_category: "  Ramp " }), entry({ name: "b" }), entry({ name: "c" }, { custom_category: "Draw" })], "category", "name");
    expect(custom.map((g) => g.label)).toEqual(["Draw", "Ramp", "Uncategorized"]);
    expect(groupEntries([entry({ name: "x", usd: 12 }), entry({ name: "y" }), entry({ name: "z", usd: 0.1 })], "price", "name").map((g) => g.label))
      .toEqual(["$10+", "< $0.25", "No price"]);
    expect(sortEntries([entry({ name: "b", usd: 1 }), entry({ name: "a" }), entry({ name: "c", usd: 5 })], "price").map((e) => e.card.name))
      .toEqual(["c", "b", "a"]);
  });

  it("checks commanders and their pairs", () => {
    const legend = { name: "Krenko", type_line: "Legendary Creature — Goblin", oracle_text: "" };
    const partnerA = { name: "Tymna", type_line: "Legendary Creature — Human", oracle_text: "Lifelink\nPartner (You can have two commanders if both have partner.)" };
    const partnerB = { name: "Kraum", type_line: "Legendary Creature — Zombie", oracle_text: "Partner" };
    const bear = { name: "Bear", type_line: "Creature — Bear", oracle_text: "" };
    const pair1 = { name: "Pir, Imaginative Rascal", type_line: "Legendary Creature", oracle_text: "Partner with Toothy, Imaginary Friend (When this...)" };
    const pair2 = { name: "Toothy, Imaginary Friend", type_line: "Legendary Creature", oracle_text: "Partner with Pir, Imaginative Rascal" };
    const background = { name: "Raised by Giants", type_line: "Legendary Enchantment — Background", oracle_text: "Commander creatures you own... can be your commander" };
    const chooser = { name: "Lae'zel", type_line: "Legendary Creature", oracle_text: "Choose a Background" };
    const banned = { name: "Braids, Cabal Minion", type_line: "Legendary Creature", oracle_text: "" };
    const ruled = { name: "Golos", type_line: "Legendary Artifact Creature", oracle_text: "", legalities: '{"commander":"banned"}' };
    const cmd = (card) => entry(card, { category: "commander" });
    expect(commanderCheck(bear, []).error).toMatch(/^Only legendary creatures/);
    expect(commanderCheck(legend, [])).toEqual({ ok: true });
    expect(commanderCheck(partnerA, [cmd(partnerB)])).toEqual({ ok: true });
    expect(commanderCheck(legend, [cmd(partnerA)]).error).toBe(
      "“Krenko” and “Tymna” aren’t a legal commander pair — two commanders need matching Partner, a reciprocal “Partner with”, Friends forever, Doctor’s companion + a Doctor, or Choose a Background + a Background.",
    );
    expect(commanderCheck(legend, [cmd(partnerA), cmd(partnerB)]).error).toBe("A deck can have at most two commanders (a partner pair).");
    expect(commanderCheck(pair1, [cmd(pair2)]).ok).toBe(true);
    expect(commanderCheck(background, []).error).toMatch(/^A Background can only be a commander/);
    expect(commanderCheck(background, [cmd(chooser)]).ok).toBe(true);
    expect(commanderCheck(banned, []).warning).toBe("Braids, Cabal Minion is banned as a commander in EDH (still legal in the 99).");
    expect(commanderCheck(ruled, []).warning).toBe("Golos is banned in the Commander format.");
    // The card itself already in the zone is not "another" commander.
    const zone = cmd(legend);
    expect(commanderCheck(zone.card, [zone]).ok).toBe(true);
  });

  it("filters by tag, text and focus, and shows the sections that apply", () => {
    const a = entry({ name: "Lightning Bolt", type_line: "Instant" }, { tags: ["Burn"] });
    const b = entry({ name: "Forest", type_line: "Basic Land" }, { category: "sideboard" });
    expect(filterEntries([a, b], { tag: "burn" })).toEqual([a]);
    expect(filterEntries([a, b], { text: " land " })).toEqual([b]);
    expect(filterEntries([a, b], { focus: { mode: "type", label: "Lands" }, sortKey: "mv" })).toEqual([b]);
    expect(visibleSections([b], { format: "commander", game: "mtg", filtering: false })).toEqual(["commander", "mainboard", "sideboard", "token"]);
    expect(visibleSections([], { format: "advanced", game: "yugioh", filtering: false })).toEqual(["mainboard", "extra", "token"]);
    expect(visibleSections([], { format: "commander", game: "mtg", filtering: true })).toEqual([]);
    expect(toggleTag(["Ramp", "draw"], "RAMP")).toEqual(["draw"]);
    expect(toggleTag(["draw"], "Ramp")).toEqual(["draw", "Ramp"]);
    expect(moveTargets("mtg", "mainboard")).toEqual(["sideboard", "maybeboard", "companion", "token"]);
    expect(moveTargets("yugioh", "extra")).toEqual(["mainboard", "sideboard", "token"]);
  });
});

describe("undo snapshots", () => {
  it("keep the newest fifty", () => {
    let stack = [];
    for (let i = 0; i < 60; i++) stack = pushSnapshot(stack, i);
    expect(stack.length).toBe(50);
    expect(stack[0]).toBe(10);
  });

  it("restore rows, then their custom categories and tags", async () => {
    const snap = snapshotOf([
      entry({ name: "Bolt" }, { quantity: 4, custom_category: "Removal", tags: ["burn"] }),
      entry({ name: "Opt" }, { category: "sideboard", quantity: 2 }),
    ]);
    const calls = [];
    const rec = (name) => async (...args) => calls.push([name, ...args]);
    await restoreSnapshot(7, snap, { replaceDeckCards: rec("replace"), setDeckCardCategory: rec("category"), setDeckCardTags: rec("tags") });
    expect(calls).toEqual([
      ["replace", 7, [{ scryfall_id: "p-Bolt", category: "mainboard", quantity: 4 }, { scryfall_id: "p-Opt", category: "sideboard", quantity: 2 }]],
      ["category", 7, "p-Bolt", "mainboard", "Removal"],
      ["tags", 7, "p-Bolt", "mainboard", ["burn"]],
    ]);
  });
});

describe("deck counts", () => {
  const e = (category, quantity, type_line) => ({ category, quantity, card: { type_line } });
  it("count every category but tokens, the main deck apart, each category's copies", () => {
    const entries = [
      e("commander", 1, "Legendary Creature — Elf"),
      e("mainboard", 24, "Basic Land — Forest"),
      e("mainboard", 20, "Creature — Elf"),
      e("mainboard", 16, "Instant"),
      e("sideboard", 15, "Instant"),
      e("maybeboard", 5, "Creature — Beast"),
      e("token", 3, "Token Creature — Elf"),
      e("mainboard", -2, "Creature — Elf"),
      e("mainboard", 1, "Artifact Land"),
    ];
    const c = deckCounts(entries);
    expect(c).toMatchObject({ total: 82, main: 62, lands: 25, creatures: 26, others: 31 });
    expect(c.byCategory).toEqual({ commander: 1, mainboard: 61, sideboard: 15, maybeboard: 5, token: 3 });
    expect(quantityOf(entries.filter((x) => x.category === "mainboard"))).toBe(61);
    expect(deckSizeParts(c)).toBe("62 in the main deck · 15 sideboard · 5 maybeboard");
    expect(asideParts(c)).toEqual(["15 sideboard", "5 maybeboard"]);
    expect(deckCounts([e("mainboard", 1234, "Instant")]).total).toBe(1234);
    expect(deckSizeParts(deckCounts([e("mainboard", 1234, "Instant")]))).toBe("1,234 in the main deck");
  });

  it("says what the deck's value counts beyond the main deck", () => {
    const cases = [
      [[e("mainboard", 60, "Instant"), e("commander", 1, "Creature")], ""],
      [[e("mainboard", 60, "Instant"), e("token", 3, "Token")], ""],
      [[e("mainboard", 60, "Instant"), e("sideboard", 15, "Instant")], "with sideboard"],
      [[e("mainboard", 60, "Instant"), e("sideboard", 15, "Instant"), e("maybeboard", 2, "Instant")], "with every section"],
      [[e("mainboard", 60, "Instant"), e("maybeboard", 2, "Instant")], "with every section"],
      [[e("mainboard", 60, "Instant"), e("sideboard", 0, "Instant")], ""],
    ];
    for (const [entries, scope] of cases) expect(valueScope(deckCounts(entries))).toBe(scope);
  });
});

describe("missingLine", () => {
  it.each([
    [{ total_cards: 100, owned_cards: 50, missing_count: 2 }, "2 cards missing (50 copies)"],
    [{ total_cards: 60, owned_cards: 59, missing_count: 1 }, "1 card missing"],
    [{ total_cards: 60, owned_cards: 56, missing_count: 1 }, "1 card missing (4 copies)"],
    [{ total_cards: 60, owned_cards: 57, missing_count: 3 }, "3 cards missing"],
  ])("%j says %s", (report, text) => expect(missingLine(report)).toBe(text));
});
