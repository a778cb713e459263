import { describe, it, expect } from "vitest";
import { money, percent, count, counted, plural, dateTime, parseJsonList, parseLegalities, setCurrency, getCurrency, usd } from "./format.js";

describe("money", () => {
  const cases = [
    ["usd", 1234.5, "$1,234.50"],
    ["eur", 1234.5, "1.234,50\u00a0€"],
    ["tix", 1234.5, "1234.50 tix"],
    ["gbp", 3, "$3.00"],
    ["usd", undefined, "—"],
    ["eur", null, "—"],
    ["usd", NaN, "—"],
  ];
  it.each(cases)("in %s formats %s as %s", (cur, value, expected) => {
    setCurrency(cur);
    expect(money(value)).toBe(expected);
  });

  it("keeps dollar-only values in dollars whatever the currency", () => {
    setCurrency("eur");
    expect(usd(2)).toBe("$2.00");
    setCurrency(null);
    expect(getCurrency()).toBe("usd");
  });
});

describe("other formatters", () => {
  it("formats percent, count and date edge cases", () => {
    expect(percent(0.1234)).toBe("12.3%");
    expect(count(undefined)).toBe("0");
    expect(count(1234567)).toBe("1,234,567");
    expect(dateTime(null)).toBe("Never");
    expect(dateTime("")).toBe("Never");
    expect(dateTime("not a date")).toBe("—");
    expect(dateTime("2024-03-05T14:07:00Z")).toMatch(/^Mar 5, 2024, \d{1,2}:07\s?(AM|PM)$/);
  });

  it("puts the word of a count in the singular for one and the plural otherwise", () => {
    for (const [n, text] of [
      [0, "0 cards"],
      [1, "1 card"],
      [2, "2 cards"],
      [1204, "1,204 cards"],
      [-1, "-1 cards"],
      [1.5, "1.5 cards"],
    ])
      expect(counted(n, "card")).toBe(text);
    expect(counted(1, "copy", "copies")).toBe("1 copy");
    expect(counted(3, "copy", "copies")).toBe("3 copies");
    expect(plural(1, "match", "matches")).toBe("match");
    expect(plural(0, "match", "matches")).toBe("matches");
  });

  it("parses JSON lists and legalities defensively", () => {
    expect(parseJsonList('["W","U"]')).toEqual(["W", "U"]);
    for (const bad of ["", "{", '{"a":1}', null, "3"]) expect(parseJsonList(bad)).toEqual([]);
    expect(parseLegalities('{"modern":"legal","legacy":"banned"}')).toEqual([["modern", "legal"], ["legacy", "banned"]]);
    for (const bad of ["", "[1]", "nope"]) expect(parseLegalities(bad)).toEqual([]);
  });
});
