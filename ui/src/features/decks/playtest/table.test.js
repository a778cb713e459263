import { describe, it, expect } from "vitest";
import { emptyBoard, moveCard, addCounters, updateBattlefieldCard } from "../../../lib/boardState.js";
import {
  dealDeck, drawCards, nextTurn, mulligan, millTop, battlefieldArea, parseLife, searchLibrary, startingLife, uidSource,
} from "./table.js";
import { MAX_ENTRY_COPIES, MAX_TABLE_COPIES } from "../copies.js";

const entry = (category, name, quantity, type_line = "Creature — Bear") => ({
  category,
  quantity,
  card: { scryfall_id: `id-${name}`, name, type_line },
});

const sixtyCards = [entry("mainboard", "Bear", 36), entry("mainboard", "Forest", 24, "Basic Land — Forest"), entry("sideboard", "Side", 15), entry("maybeboard", "Maybe", 3)];

describe("playtest table", () => {
  it("deals seven from the mainboard and leaves other categories out", () => {
    const board = dealDeck(sixtyCards, uidSource());
    expect(board.hand).toHaveLength(7);
    expect(board.library).toHaveLength(53);
    const names = [...board.hand, ...board.library].map((c) => c.name);
    expect(names).not.toContain("Side");
    expect(names).not.toContain("Maybe");
    const uids = [...board.hand, ...board.library].map((c) => c.uid);
    expect(new Set(uids).size).toBe(60);

    const commander = dealDeck([entry("commander", "Boss", 1, "Legendary Creature — Elf"), ...sixtyCards], uidSource());
    expect(commander.command.map((c) => c.name)).toEqual(["Boss"]);
    expect(commander.hand).toHaveLength(7);
    expect(startingLife("Commander")).toBe(40);
    expect(startingLife("oathbreaker")).toBe(40);
    expect(startingLife("modern")).toBe(20);
    expect(startingLife(null)).toBe(20);
  });

  it("deals a bounded table whatever the quantities say", () => {
    // [entries, commanders, cards in hand and library]
    const cases = [
      [[entry("mainboard", "Rat", 2147483647)], 0, MAX_ENTRY_COPIES],
      [[entry("mainboard", "Rat", 1e308), entry("mainboard", "Forest", Infinity)], 0, MAX_ENTRY_COPIES],
      [[entry("mainboard", "Rat", -5), entry("mainboard", "Bad", "lots"), entry("mainboard", "Half", 2.7)], 0, 2],
      [[entry("commander", "Boss", 5000), ...Array.from({ length: 10 }, (_, i) => entry("mainboard", `C${i}`, 999))], MAX_ENTRY_COPIES, MAX_TABLE_COPIES - MAX_ENTRY_COPIES],
    ];
    for (const [entries, commanders, rest] of cases) {
      const board = dealDeck(entries, uidSource());
      expect(board.command).toHaveLength(commanders);
      expect(board.hand.length + board.library.length).toBe(rest);
    }
  });

  it("keeps uids unique across new games of one table", () => {
    const next = uidSource();
    const first = dealDeck(sixtyCards, next);
    const second = dealDeck(sixtyCards, next);
    const all = [first, second].flatMap((b) => [...b.hand, ...b.library].map((c) => c.uid));
    expect(new Set(all).size).toBe(120);
    expect(all).toContain("c0");
  });

  it("draws from the top and does nothing on an empty library", () => {
    const board = dealDeck(sixtyCards, uidSource());
    const top = board.library[0].uid;
    const { board: after, drawn } = drawCards(board, 1);
    expect(drawn).toBe(1);
    expect(after.hand.at(-1).uid).toBe(top);
    expect(after.library).toHaveLength(52);

    const empty = { ...emptyBoard(), battlefield: [{ uid: "t", id: "x", name: "X", tapped: true, faceDown: false, counters: 0 }] };
    const turn = nextTurn(empty);
    expect(turn.drawn).toBe(0);
    expect(turn.board.battlefield[0].tapped).toBe(false); // still untaps
    expect(drawCards(empty, 1).board).toBe(empty);
    expect(millTop(empty)).toBe(empty);
    const milled = millTop(board);
    expect(milled.graveyard.map((c) => c.uid)).toEqual([top]);
  });

  it("mulligans hand and library together and counts nothing else", () => {
    let board = dealDeck(sixtyCards, uidSource());
    board = moveCard(board, board.hand[0].uid, "hand", "battlefield");
    const again = mulligan(board);
    expect(again.hand).toHaveLength(7);
    expect(again.library).toHaveLength(52);
    expect(again.battlefield).toEqual(board.battlefield);
  });

  it("a tapped card with counters comes back from the hand fresh", () => {
    let board = { ...emptyBoard(), battlefield: [{ uid: "a", id: "x", name: "X", tapped: false, faceDown: false, counters: 0 }] };
    board = updateBattlefieldCard(board, "a", (c) => ({ ...c, tapped: true }));
    board = addCounters(board, "a", 2);
    board = moveCard(moveCard(board, "a", "battlefield", "hand"), "a", "hand", "battlefield");
    expect(board.battlefield[0]).toMatchObject({ tapped: false, faceDown: false, counters: 0 });
  });

  it("sorts the battlefield into areas by whole type words", () => {
    const cases = [
      ["Basic Land — Forest", "lands"],
      ["Artifact Land", "lands"],
      ["Artifact", "permanents"],
      ["Legendary Enchantment — Aura", "permanents"],
      ["Artifact Creature — Golem", "battlefield"],
      ["Creature — Elf", "battlefield"],
      ["Planeswalker", "battlefield"],
      ["Instant", "battlefield"],
      ["Creature — Landfall Beast", "battlefield"], // "Landfall" is not the word land
      [null, "battlefield"],
    ];
    for (const [type, area] of cases) expect(battlefieldArea({ card: { type_line: type } }), String(type)).toBe(area);
  });

  it("reads the life field and searches without reordering", () => {
    const cases = [["17", 17], [" -3 ", -3], ["+5", 5], ["4.5", null], ["abc", null], ["", null], ["12abc", null]];
    for (const [text, life] of cases) expect(parseLife(text), text).toBe(life);

    const library = ["Forest", "Grizzly Bears", "Llanowar Elves", "forest"].map((name, i) => ({ uid: `c${i}`, name }));
    expect(searchLibrary(library, " FOREST ").map((c) => c.uid)).toEqual(["c0", "c3"]);
    expect(searchLibrary(library, "")).toBe(library);
  });
});
