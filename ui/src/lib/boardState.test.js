import { describe, it, expect } from "vitest";
import { emptyBoard, shuffle, moveCard, untapAll, addCounters, toPublicBoard } from "./boardState.js";

const card = (uid, extra = {}) => ({ uid, id: `p-${uid}`, name: `Card ${uid}`, tapped: false, faceDown: false, counters: 0, ...extra });

function board(zones) {
  return { ...emptyBoard(), ...zones };
}

describe("board state", () => {
  it("moves cards between zones without touching its input", () => {
    const start = board({ battlefield: [card("a", { tapped: true, counters: 3, faceDown: true }), card("b")], hand: [card("c")] });
    const frozen = JSON.stringify(start);

    const graveyard = moveCard(start, "a", "battlefield", "graveyard");
    expect(graveyard.battlefield.map((c) => c.uid)).toEqual(["b"]);
    expect(graveyard.graveyard[0]).toMatchObject({ uid: "a", tapped: false, faceDown: false, counters: 0 });
    // Back on the battlefield it stays untapped, face up and without counters.
    expect(moveCard(graveyard, "a", "graveyard", "battlefield").battlefield[1]).toMatchObject({ tapped: false, counters: 0 });

    const played = moveCard(board({ hand: [card("x", { tapped: true, counters: 2 })] }), "x", "hand", "battlefield");
    expect(played.battlefield[0]).toMatchObject({ tapped: true, counters: 2 }); // arriving on the battlefield keeps them

    const top = moveCard(start, "c", "hand", "battlefield", true);
    expect(top.battlefield.map((c) => c.uid)).toEqual(["c", "a", "b"]);
    expect(moveCard(start, "c", "hand", "battlefield").battlefield.map((c) => c.uid)).toEqual(["a", "b", "c"]);

    expect(moveCard(start, "a", "battlefield", "battlefield")).toBe(start);
    expect(moveCard(start, "a", "hand", "graveyard")).toBe(start); // not in the source zone
    expect(moveCard(start, "zz", "battlefield", "exile")).toBe(start);
    expect(JSON.stringify(start)).toBe(frozen);
  });

  it("untaps only the battlefield and clamps counters there", () => {
    const start = board({ battlefield: [card("a", { tapped: true }), card("b", { counters: 998 })], hand: [card("h", { tapped: true })] });
    const untapped = untapAll(start);
    expect(untapped.battlefield.map((c) => c.tapped)).toEqual([false, false]);
    expect(untapped.hand[0].tapped).toBe(true);
    expect(start.battlefield[0].tapped).toBe(true);

    const cases = [
      ["b", 5, 999],
      ["b", -2000, -999],
      ["a", -1, -1],
      ["a", 1000, 999],
    ];
    for (const [uid, amount, expected] of cases) {
      expect(addCounters(start, uid, amount).battlefield.find((c) => c.uid === uid).counters, `${uid} ${amount}`).toBe(expected);
    }
    expect(addCounters(start, "h", 1)).toBe(start); // other zones are not searched
  });

  it("shows other players counts and hides face-down cards", () => {
    const start = board({
      library: [card("l1"), card("l2"), card("l3")],
      hand: [card("h1"), card("h2")],
      battlefield: [card("a", { tapped: true, counters: -2 }), card("secret", { faceDown: true, tapped: true, counters: 1 })],
      graveyard: [card("g")],
      command: [card("cmd")],
    });
    const pub = toPublicBoard(start, 37);
    expect(pub).toEqual({
      life: 37,
      hand_count: 2,
      library_count: 3,
      battlefield: [
        { id: "p-a", name: "Card a", tapped: true, face_down: false, counters: -2 },
        { id: "", name: "Face-down card", tapped: true, face_down: true, counters: 1 },
      ],
      graveyard: [{ id: "p-g", name: "Card g", tapped: false, face_down: false, counters: 0 }],
      exile: [],
      command: [{ id: "p-cmd", name: "Card cmd", tapped: false, face_down: false, counters: 0 }],
    });
    expect(JSON.stringify(pub)).not.toContain("secret");
  });

  it("shuffles into a permutation, every order reachable", () => {
    const list = [1, 2, 3];
    const seen = new Set();
    for (let i = 0; i < 400; i++) seen.add(shuffle(list).join(""));
    expect([...seen].sort()).toEqual(["123", "132", "213", "231", "312", "321"]);
    expect(list).toEqual([1, 2, 3]);
    // With a fixed source: each position swaps with one chosen from the start up to itself.
    expect(shuffle([1, 2, 3, 4], () => 0)).toEqual([2, 3, 4, 1]);
    expect(shuffle([1, 2, 3, 4], () => 0.999)).toEqual([1, 2, 3, 4]);
  });
});
