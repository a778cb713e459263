import { describe, it, expect } from "vitest";
import { trendLine } from "./dashboard.js";

describe("trendLine", () => {
  it("needs two points", () => {
    expect(trendLine([])).toBeNull();
    expect(trendLine([12.5])).toBeNull();
    expect(trendLine(null)).toBeNull();
  });

  it("spreads the points over the width and the values over 40 units", () => {
    expect(trendLine([10, 30, 20])).toEqual({ points: "0,44 130,4 260,24", change: 10, color: "#22c55e" });
    expect(trendLine([5, 4, 3, 1])).toEqual({ points: "0,4 86.67,14 173.33,24 260,44", change: -4, color: "#ef4444" });
  });

  it("draws equal values as a flat green line at the bottom", () => {
    expect(trendLine([7, 7, 7])).toEqual({ points: "0,44 130,44 260,44", change: 0, color: "#22c55e" });
  });
});
