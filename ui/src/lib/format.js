// The interface's one set of formatting rules: every page formats money,
// counts and times through these functions so they look the same everywhere.
import { readStored, writeStored } from "./storage.js";

let currency = normaliseStoredCurrency(readStored("tm_currency"));

function normaliseStoredCurrency(value) {
  return value == null || value === "" ? "usd" : value;
}

export function getCurrency() {
  return currency;
}

// Replaced by the shell from the setting at start-up and by the Settings page.
export function setCurrency(value) {
  currency = value == null || value === "" ? "usd" : String(value);
  writeStored("tm_currency", currency);
}

const usdFormat = new Intl.NumberFormat("en-US", { style: "currency", currency: "USD" });
const eurFormat = new Intl.NumberFormat("de-DE", { style: "currency", currency: "EUR" });
const countFormat = new Intl.NumberFormat("en-US");

const isNumber = (v) => typeof v === "number" && Number.isFinite(v);

// Money in the interface currency; `forceCurrency` serves values whose unit is
// fixed whatever the setting (price history is always US dollars).
export function money(value, forceCurrency) {
  if (!isNumber(value)) return "—";
  const cur = forceCurrency ?? currency;
  if (cur === "tix") return `${value.toFixed(2)} tix`;
  if (cur === "eur") return eurFormat.format(value);
  return usdFormat.format(value);
}

export const usd = (value) => money(value, "usd");

export function percent(fraction) {
  if (!isNumber(fraction)) return "—";
  return `${(fraction * 100).toFixed(1)}%`;
}

export function count(value) {
  if (!isNumber(value)) return "0";
  return countFormat.format(value);
}

// The word that goes with a count: "card" for one, "cards" for any other
// number; words that do not just add an "s" name their plural ("copy", "copies").
export const plural = (n, one, many = `${one}s`) => (n === 1 ? one : many);

// A count with its word: "1 card", "1,204 cards", "0 copies".
export const counted = (n, one, many) => `${count(n)} ${plural(n, one, many)}`;

const dateFormat = new Intl.DateTimeFormat("en-US", {
  month: "short",
  day: "numeric",
  year: "numeric",
  hour: "numeric",
  minute: "2-digit",
});

export function dateTime(text) {
  if (text == null || text === "") return "Never";
  const t = Date.parse(text);
  if (Number.isNaN(t)) return "—";
  return dateFormat.format(new Date(t));
}

const DAY = { month: "short", day: "numeric", year: "numeric" };
const dayFormat = new Intl.DateTimeFormat("en-US", DAY);
const calendarDayFormat = new Intl.DateTimeFormat("en-US", { ...DAY, timeZone: "UTC" });

// A day ("Dec 16, 2026"): the local day of a time text, or a plain
// "YYYY-MM-DD" date as that calendar day wherever the machine is. Nothing
// gives "Never", an unreadable text "—".
export function date(text) {
  if (text == null || text === "") return "Never";
  const plain = /^\d{4}-\d{2}-\d{2}$/.test(text);
  const t = Date.parse(plain ? `${text}T00:00:00Z` : text);
  if (Number.isNaN(t)) return "—";
  return (plain ? calendarDayFormat : dayFormat).format(new Date(t));
}

export function parseJsonList(text) {
  if (typeof text !== "string" || text === "") return [];
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? value.map((v) => (typeof v === "string" ? v : JSON.stringify(v))) : [];
  } catch {
    return [];
  }
}

export function parseLegalities(text) {
  if (typeof text !== "string" || text === "") return [];
  try {
    const value = JSON.parse(text);
    if (!value || typeof value !== "object" || Array.isArray(value)) return [];
    return Object.entries(value).map(([format, legality]) => [format, String(legality)]);
  } catch {
    return [];
  }
}

export function parseJsonObject(text) {
  if (typeof text !== "string" || text === "") return {};
  try {
    const value = JSON.parse(text);
    return value && typeof value === "object" && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}
