import { describe, it, expect } from "vitest";
import { shortcutFor } from "./keyboard.js";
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

describe("page list", () => {
  it("offers only the pages of this build, each once, and starts on Cards while no dashboard exists", () => {
    const routes = PAGES.map((p) => p.route);
    expect(routes).toEqual(expect.arrayContaining(["/cards", "/settings"]));
    expect(new Set(routes).size).toBe(routes.length);
    if (!routes.includes("/")) expect(HOME_ROUTE).toBe("/cards");
    expect(SIDEBAR_PAGES.map((p) => p.label)).toEqual(expect.arrayContaining(["Cards", "Settings"]));
    expect(PAGE_COMMANDS).toContainEqual({ label: "Go to Cards", keywords: "search database", route: "/cards" });
    expect(SEARCH_PAGE.route).toBe("/cards");
    expect(pageForShortcut(2).route).toBe("/cards");
    expect(pageForShortcut(8).route).toBe("/settings");
    if (!routes.includes("/decks")) expect(pageForShortcut(3)).toBeNull();
    const shortcuts = PAGES.map((p) => p.shortcut);
    expect(new Set(shortcuts).size).toBe(shortcuts.length);
    for (const s of shortcuts) expect(s >= 1 && s <= 8).toBe(true);
  });
});
