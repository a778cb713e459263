import { describe, it, expect, beforeEach } from "vitest";
import { setCurrency } from "../../lib/format.js";
import { arrowMoney, historyPoints, portfolioChange, shortDate, signedMoney } from "./prices.js";

beforeEach(() => setCurrency("usd"));

describe("the Prices page's figures", () => {
  it("short dates, and the text itself when it is no date", () => {
    expect(shortDate("2025-01-05T12:00:00+00:00")).toBe("Jan 5");
    expect(shortDate("2024-12-31T00:00:00Z")).toBe("Dec 31");
    expect(shortDate("not a date at all")).toBe("not a date");
  });

  it("the portfolio change and its percentage", () => {
    const at = (...values) => values.map((value, i) => ({ captured_at: `2025-01-0${i + 1}`, value }));
    expect(portfolioChange([])).toEqual({ first: 0, last: 0, change: 0, percent: null });
    expect(portfolioChange(at(120))).toEqual({ first: 120, last: 120, change: 0, percent: "+0.0%" });
    expect(portfolioChange(at(200, 150, 250))).toEqual({ first: 200, last: 250, change: 50, percent: "+25.0%" });
    expect(portfolioChange(at(200, 150))).toMatchObject({ change: -50, percent: "-25.0%" });
    expect(portfolioChange(at(0, 10))).toMatchObject({ change: 10, percent: null });
  });

  it("signs and arrows", () => {
    expect(signedMoney(0)).toBe("+$0.00");
    expect(signedMoney(-0.5)).toBe("-$0.50");
    expect(signedMoney(2)).toBe("+$2.00");
    expect(arrowMoney(-1)).toBe("▼ $1.00");
    expect(arrowMoney(1.5)).toBe("▲ $1.50");
    setCurrency("eur");
    expect(signedMoney(1.5)).toMatch(/^\+1,50\s€$/);
    expect(signedMoney(1.5, "usd")).toBe("+$1.50");
  });

  it("charts only the snapshots with a dollar price", () => {
    expect(historyPoints([
      { captured_at: "2025-01-01T00:00:00+00:00", usd: 2, usd_foil: 5 },
      { captured_at: "2025-01-02T00:00:00+00:00", usd: null, usd_foil: 6 },
      { captured_at: "2025-01-03T00:00:00+00:00", usd: 3, usd_foil: null },
    ])).toEqual([{ label: "Jan 1", value: 2 }, { label: "Jan 3", value: 3 }]);
    expect(historyPoints(null)).toEqual([]);
  });
});
