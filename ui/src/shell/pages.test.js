import { Suspense, createElement } from "react";
import { renderToString } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { loadedOnUse } from "./loadedOnUse.js";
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

describe("loadedOnUse: a page and its preload", () => {
  const shown = (entry) =>
    renderToString(createElement(Suspense, { fallback: "loading" }, createElement(entry.page, { reloadStatus: async () => {} })));
  const entryOf = () => {
    let loads = 0;
    const entry = loadedOnUse(async () => {
      loads += 1;
      return { default: () => createElement("p", null, "content") };
    });
    return { entry, loads: () => loads };
  };

  it("renders a page whose files were preloaded at once, without suspending", async () => {
    const { entry, loads } = entryOf();
    await entry.preload();
    expect(shown(entry)).toContain("content");
    expect(loads()).toBe(1);
  });

  it("suspends a page used before its files arrive, and loads them once", async () => {
    const { entry, loads } = entryOf();
    expect(shown(entry)).toContain("loading");
    await entry.preload();
    expect(shown(entry)).toContain("content");
    expect(loads()).toBe(1);
  });
});
