import { describe, it, expect, beforeEach } from "vitest";
import { pictureSize, tilePosition, pictureEntries, pictureSubtitle, wrapWords, pictureFileName } from "./deckPicture.js";
import { deckListText, proxyCopies, proxyCopiesWanted, exportFileName } from "./deckList.js";
import { MAX_ENTRY_COPIES, MAX_TABLE_COPIES } from "../copies.js";
import { setCurrency } from "../../../lib/format.js";
import { tcgplayerMassEntryUrl } from "../../../lib/shops.js";

const entry = (category, name, quantity = 1, card = {}) => ({ category, quantity, card: { name, scryfall_id: `id-${name}`, ...card } });

describe("deck picture", () => {
  beforeEach(() => setCurrency("usd"));

  it("is 1340 wide with one row of 210 per 8 tiles, at least one row", () => {
    const cases = [
      [0, 1340, 422],
      [1, 1340, 422],
      [8, 1340, 422],
      [9, 1340, 644],
      [17, 1340, 866],
    ];
    for (const [tiles, width, height] of cases) expect(pictureSize(tiles), `${tiles} tiles`).toEqual({ width, height });
    expect(tilePosition(0)).toEqual({ x: 28, y: 140 });
    expect(tilePosition(7)).toEqual({ x: 28 + 7 * 162, y: 140 });
    expect(tilePosition(8)).toEqual({ x: 28, y: 362 });
  });

  it("shows the main deck, commanders first, then by mana value and name", () => {
    const entries = [
      entry("mainboard", "Zebra", 1, { cmc: 1 }),
      entry("sideboard", "Side", 1, { cmc: 0 }),
      entry("mainboard", "Apple", 1, { cmc: 1 }),
      entry("commander", "Boss", 1, { cmc: 6 }),
      entry("mainboard", "Zero", 2, { cmc: 0 }),
      entry("token", "Goblin", 1, { cmc: 0 }),
    ];
    expect(pictureEntries(entries).map((e) => e.card.name)).toEqual(["Boss", "Zero", "Apple", "Zebra"]);
  });

  it("writes the value with the money formatter of the price currency", () => {
    const stats = { total_cards: 1234, mainboard_cards: 1234, average_mana_value: 2.5, estimated_value_usd: 12.5 };
    expect(pictureSubtitle({ format: "commander" }, stats)).toBe("commander · 1,234 main-deck cards · avg MV 2.5 · $12.50");
    setCurrency("eur");
    expect(pictureSubtitle({ format: "modern" }, stats)).toBe(`modern · 1,234 main-deck cards · avg MV 2.5 · ${new Intl.NumberFormat("de-DE", { style: "currency", currency: "EUR" }).format(12.5)}`);
    setCurrency("tix");
    expect(pictureSubtitle({ format: "modern" }, stats)).toMatch(/· 12\.50 tix$/);
  });

  it("counts the main deck it shows, and says when the value counts more", () => {
    setCurrency("usd");
    const stats = { total_cards: 75, mainboard_cards: 60, average_mana_value: 2.1, estimated_value_usd: 155.25 };
    expect(pictureSubtitle({ format: "modern" }, stats, "with sideboard")).toBe("modern · 60 main-deck cards · avg MV 2.1 · $155.25 with sideboard");
    expect(pictureSubtitle({ format: "modern" }, { ...stats, total_cards: 60 })).toBe("modern · 60 main-deck cards · avg MV 2.1 · $155.25");
  });

  it("wraps names word by word", () => {
    const measure = (text) => text.length * 10; // 13 characters fit 134
    expect(wrapWords("Jace, the Mind Sculptor", measure)).toEqual(["Jace, the", "Mind Sculptor"]);
    expect(wrapWords("Opt", measure)).toEqual(["Opt"]);
    expect(wrapWords("Extraordinarily long", measure)).toEqual(["Extraordinarily", "long"]);
    expect(pictureFileName("My Deck")).toBe("My Deck.png");
  });
});

describe("deck lists", () => {
  it("copy the list with headers, the mainboard's only after another category", () => {
    const entries = [
      entry("commander", "Atraxa, Praetors' Voice"),
      entry("mainboard", "Sol Ring"),
      entry("mainboard", "Arcane Signet", 2),
      entry("sideboard", "Swords to Plowshares"),
      entry("token", "Treasure", 3),
      entry("custom", "Odd One"),
    ];
    expect(deckListText(entries)).toBe(
      [
        "// CUSTOM",
        "1 Odd One",
        "// COMMANDER",
        "1 Atraxa, Praetors' Voice",
        "// MAINBOARD",
        "1 Sol Ring",
        "2 Arcane Signet",
        "// SIDEBOARD",
        "1 Swords to Plowshares",
        "// TOKEN",
        "3 Treasure",
      ].join("\n"),
    );
    expect(deckListText([entry("sideboard", "Duress"), entry("mainboard", "Opt", 4)])).toBe("4 Opt\n// SIDEBOARD\n1 Duress");
    expect(deckListText([])).toBe("");
  });

  it("print one proxy per main-deck copy", () => {
    const entries = [
      entry("mainboard", "Forest", 60, { image_normal: "n.jpg", image_small: "s.jpg" }),
      entry("sideboard", "Side", 15),
      entry("maybeboard", "Maybe", 2),
      entry("token", "Treasure", 3),
      entry("commander", "Boss", 1, { image_small: "boss-small.jpg" }),
    ];
    const copies = proxyCopies(entries);
    expect(copies).toHaveLength(61);
    expect(new Set(copies.map((c) => c.key)).size).toBe(61);
    expect(copies[0].image).toBe("n.jpg");
    expect(copies[60]).toMatchObject({ name: "Boss", image: "boss-small.jpg" });
    expect(proxyCopies([entry("mainboard", "Plain", 1)])[0].image).toBe(null);
  });

  it("print a bounded sheet whatever the quantities say", () => {
    // [entries, copies on the sheet, copies wanted]
    const cases = [
      [[entry("mainboard", "Rat", 2147483647)], MAX_ENTRY_COPIES, MAX_ENTRY_COPIES],
      [[entry("mainboard", "Rat", Number.MAX_SAFE_INTEGER), entry("commander", "Boss", Infinity)], MAX_ENTRY_COPIES, MAX_ENTRY_COPIES],
      [[entry("mainboard", "Rat", -3), entry("mainboard", "Bad", "lots"), entry("sideboard", "Side", 5000)], 0, 0],
      [Array.from({ length: 4 }, (_, i) => entry("mainboard", `C${i}`, 999)), MAX_TABLE_COPIES, 4 * 999],
    ];
    for (const [entries, onSheet, wanted] of cases) {
      const copies = proxyCopies(entries);
      expect(copies).toHaveLength(onSheet);
      expect(new Set(copies.map((c) => c.key)).size).toBe(onSheet);
      expect(proxyCopiesWanted(entries)).toBe(wanted);
    }
  });

  it("name exported files after the deck", () => {
    expect(exportFileName("Goblins", "text")).toBe("Goblins.txt");
    expect(exportFileName("Goblins", "arena")).toBe("Goblins-arena.txt");
  });

  it("merge printings of one name in the TCGplayer cart", () => {
    const url = new URL(tcgplayerMassEntryUrl("mtg", [entry("mainboard", "Lightning Bolt", 3), entry("sideboard", "Lightning Bolt", 1), entry("token", "Goblin", 2)]));
    expect(url.searchParams.get("c")).toBe("4 Lightning Bolt||2 Goblin");
    expect(url.searchParams.get("productline")).toBe("Magic");
  });
});
