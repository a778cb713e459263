import { describe, expect, it } from "vitest";
import { PAGES, pageAt } from "./pages.js";

describe("pageAt: the page whose files start loading before the first replies", () => {
  it.each([
    ["/", "Dashboard"],
    ["", "Dashboard"],
    ["/cards", "Cards"],
    ["/cards/", "Cards"],
    ["/decks/12", "Decks"],
    ["/settings", "Settings"],
    ["/decks/12/more", null],
    ["/nowhere", null],
  ])("%s", (pathname, label) => {
    expect(pageAt(pathname)?.label ?? null).toBe(label);
  });
});

describe("every page", () => {
  it("can start loading its files before its first use", () => {
    for (const entry of PAGES) expect(typeof entry.preload, entry.route).toBe("function");
  });
});
