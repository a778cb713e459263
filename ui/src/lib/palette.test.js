import { describe, it, expect } from "vitest";
import { filterPalette, wrapIndex } from "./palette.js";

const entries = [
  { label: "Go to Cards", keywords: "search database" },
  { label: "Toggle dark / light theme" },
];

describe("palette filter", () => {
  it("shows everything for an empty query", () => {
    expect(filterPalette(entries, "  ")).toBe(entries);
  });
  it("matches labels and keywords and adds a card search last", () => {
    const out = filterPalette(entries, " DataBase ");
    expect(out.map((e) => e.label)).toEqual(["Go to Cards", "Search cards for “DataBase”"]);
    expect(out[1].route).toBe("/cards?q=DataBase");
  });
  it("leaves only the card search when nothing matches", () => {
    const out = filterPalette(entries, "sol ring");
    expect(out).toHaveLength(1);
    expect(out[0].route).toBe("/cards?q=sol%20ring");
  });
  it("wraps selection", () => {
    expect(wrapIndex(-1, 3)).toBe(2);
    expect(wrapIndex(3, 3)).toBe(0);
  });
});
