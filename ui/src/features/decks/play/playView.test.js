import { describe, it, expect } from "vitest";
import { bestDeck, gameLine, newGame, winRateText } from "./playView.js";

describe("play page texts", () => {
  it("pick the best deck, the first one on ties", () => {
    const records = [
      { deck_id: 1, deck_name: "A", win_rate: 50 },
      { deck_id: 2, deck_name: "B", win_rate: 75 },
      { deck_id: 3, deck_name: "C", win_rate: 75 },
    ];
    expect(bestDeck(records).deck_name).toBe("B");
    expect(bestDeck([])).toBe(null);
    expect(winRateText(50)).toBe("50.0%");
    expect(winRateText(66.7)).toBe("66.7%");
  });

  it("describe a game after its deck name", () => {
    const game = { played_at: "2025-03-04T12:06:07+00:00", pod_size: 4, opponents: "Alex, Sam", notes: null };
    expect(gameLine(game)).toBe(" · Mar 4, 2025 · 4-player · vs Alex, Sam");
    expect(gameLine({ ...game, opponents: null, pod_size: null })).toBe(" · Mar 4, 2025");
  });

  it("send empty opponents and notes as null", () => {
    expect(newGame({ deckId: 3, result: "win", podSize: 4, opponents: "  ", notes: "" })).toEqual({
      deck_id: 3, result: "win", pod_size: 4, opponents: null, notes: null,
    });
    expect(newGame({ deckId: 3, result: "draw", podSize: 2, opponents: " Alex ", notes: " close one " })).toMatchObject({
      opponents: "Alex", notes: "close one",
    });
  });
});
