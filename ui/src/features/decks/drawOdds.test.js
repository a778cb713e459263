import { describe, it, expect } from "vitest";
import { drawChance, logGamma, wholeAtLeastOne } from "./drawOdds.js";

const pct = (p) => (p * 100).toFixed(1);

describe("draw odds", () => {
  it("match the hypergeometric tail", () => {
    const cases = [
      // [at least, seen, deck, copies, percent]
      [1, 7, 60, 1, "11.7"],
      [1, 7, 60, 4, "39.9"],
      [2, 7, 60, 4, "6.3"],
      [1, 7, 99, 1, "7.1"],
      [1, 60, 60, 1, "100.0"],
      [3, 7, 40, 17, "64.9"],
      [0, 7, 60, 4, "100.0"],
      [5, 7, 60, 4, "0.0"], // more than the copies: impossible
      [1, 7, 60, 0, "0.0"],
      [1, 0, 60, 4, "0.0"],
      [1, 7, 0, 4, "0.0"],
      [1, 10, 5, 9, "100.0"], // copies and cards seen are capped at the deck size
    ];
    for (const [k, n, N, K, expected] of cases) expect(pct(drawChance(k, n, N, K)), `${k} in ${n} of ${N} with ${K}`).toBe(expected);
  });

  it("stay exact enough for large decks", () => {
    // C(250, 125) overflows doubles when computed directly.
    expect(drawChance(1, 125, 250, 1)).toBeCloseTo(0.5, 9);
    expect(logGamma(0.25)).toBeCloseTo(Math.log(3.6256099082219083), 10);
    expect(Math.exp(logGamma(6))).toBeCloseTo(120, 8);
  });

  it("read whole numbers of at least one", () => {
    const cases = [["3", 3], ["0", 1], ["-2", 1], ["2.5", 1], ["", 1], ["abc", 1], ["12", 12]];
    for (const [text, value] of cases) expect(wholeAtLeastOne(text), text).toBe(value);
  });
});
