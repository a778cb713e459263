import { describe, expect, it } from "vitest";
import { pageAt } from "./pages.js";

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
