import { describe, it, expect } from "vitest";
import { matchShortcut, shortcutFor } from "./keyboard.js";
import { HOME_ROUTE, PAGES, PAGE_COMMANDS, SEARCH_PAGE, SIDEBAR_PAGES, pageForShortcut } from "./pages.js";

const input = { tagName: "INPUT" };
const body = { tagName: "BODY" };

describe("shortcuts", () => {
  it("maps keys in priority order", () => {
    expect(shortcutFor({ key: "k", ctrlKey: true }, input)).toEqual({ palette: true });
    expect(shortcutFor({ key: "K", metaKey: true }, body)).toEqual({ palette: true });
    expect(shortcutFor({ key: "/" }, body)).toEqual({ search: true });
    expect(shortcutFor({ key: "/" }, input)).toBeNull();
    expect(shortcutFor({ key: "/" }, { tagName: "DIV", isContentEditable: true })).toBeNull();
    expect(shortcutFor({ key: "3", ctrlKey: true }, input)).toEqual({ shortcut: 3 });
    expect(shortcutFor({ key: "3", ctrlKey: true, shiftKey: true }, body)).toBeNull();
    expect(shortcutFor({ key: "9", ctrlKey: true }, body)).toBeNull();
  });
});

describe("shortcut table", () => {
  const select = { tagName: "SELECT" };
  // [key press, focused element, the shortcut or null]
  const cases = [
    [{ key: "z", ctrlKey: true }, body, { name: "undo" }],
    [{ key: "Z", metaKey: true }, body, { name: "undo" }],
    [{ key: "z", ctrlKey: true }, input, null],
    [{ key: "y", ctrlKey: true }, body, { name: "redo" }],
    [{ key: "Z", ctrlKey: true, shiftKey: true }, body, { name: "redo" }],
    [{ key: "y", ctrlKey: true }, select, null],
    [{ key: "/" }, select, null],
    [{ key: "Escape" }, input, { name: "close" }],
    [{ key: "k", ctrlKey: true }, input, { name: "palette" }],
    [{ key: "4", ctrlKey: true }, input, { name: "page", digit: 4 }],
    [{ key: "z" }, body, null],
  ];
  it.each(cases)("%o in %o is %o", (press, focused, expected) => {
    expect(matchShortcut(press, focused)).toEqual(expected);
  });
});

describe("page list", () => {
  it("offers each page once, in shortcut order, and starts on the dashboard", () => {
    const routes = PAGES.map((p) => p.route);
    expect(new Set(routes).size).toBe(routes.length);
    expect(routes).toEqual(expect.arrayContaining(["/", "/cards", "/decks", "/collection", "/wishlist", "/play", "/prices", "/settings"]));
    expect(HOME_ROUTE).toBe("/");
    expect(SIDEBAR_PAGES[0].label).toBe("Dashboard");
    expect(PAGE_COMMANDS).toEqual(
      expect.arrayContaining([
        { label: "Go to Cards", keywords: "search database", route: "/cards" },
        { label: "Go to Decks", keywords: "deckbuilder", route: "/decks" },
        { label: "Go to Collection", keywords: "owned", route: "/collection" },
        { label: "Go to Wishlist", keywords: undefined, route: "/wishlist" },
        { label: "Go to Prices", keywords: "portfolio movers value history", route: "/prices" },
      ]),
    );
    expect(SEARCH_PAGE.route).toBe("/cards");
    expect(pageForShortcut(1).route).toBe("/");
    expect(pageForShortcut(2).route).toBe("/cards");
    expect(pageForShortcut(3).route).toBe("/decks");
    expect(pageForShortcut(4).route).toBe("/collection");
    expect(pageForShortcut(5).route).toBe("/wishlist");
    expect(pageForShortcut(7).route).toBe("/prices");
    const shortcuts = SIDEBAR_PAGES.map((p) => p.shortcut);
    expect(shortcuts).toEqual([...shortcuts].sort((a, b) => a - b));
    expect(pageForShortcut(8).route).toBe("/settings");
    expect(new Set(shortcuts).size).toBe(shortcuts.length);
    for (const s of shortcuts) expect(s >= 1 && s <= 8).toBe(true);
    // Pages outside the sidebar are reached from the palette (and their own links), not by a shortcut.
    for (const p of PAGES.filter((page) => page.sidebar === false)) expect(p.shortcut).toBeUndefined();
    expect(PAGE_COMMANDS).toContainEqual({ label: "Go to Marketplace (preview)", keywords: "cart store simulation preview", route: "/marketplace" });
  });
});
