// Figures of the Prices page: the portfolio's change over its snapshots, the
// signs of the movers, and the short dates of the charts.
import { money } from "../../lib/format.js";

const shortDateFormat = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric" });

// "Jan 5"; a text that is not a date shows its first 10 characters.
export function shortDate(text) {
  const t = Date.parse(text);
  if (Number.isNaN(t)) return String(text ?? "").slice(0, 10);
  return shortDateFormat.format(new Date(t));
}

// First and last portfolio values (0 without points), their difference, and
// the percentage change with one decimal when the first value is above 0.
export function portfolioChange(points) {
  const list = Array.isArray(points) ? points : [];
  const first = list.length ? list[0].value : 0;
  const last = list.length ? list[list.length - 1].value : 0;
  const change = last - first;
  const percent = first > 0 ? `${change >= 0 ? "+" : ""}${((change / first) * 100).toFixed(1)}%` : null;
  return { first, last, change, percent };
}

// "+" before a value that is not negative; a negative one keeps its own minus.
export function signedMoney(value, forceCurrency) {
  return `${value >= 0 ? "+" : ""}${money(value, forceCurrency)}`;
}

// "▲ $1.00" or "▼ $1.00": the direction, then the size.
export function arrowMoney(value, up = value >= 0) {
  return `${up ? "▲" : "▼"} ${money(Math.abs(value))}`;
}

// The chart points of a printing's history: its US-dollar prices, oldest first.
export function historyPoints(history) {
  return (Array.isArray(history) ? history : [])
    .filter((h) => h && typeof h.usd === "number")
    .map((h) => ({ label: shortDate(h.captured_at), value: h.usd }));
}
