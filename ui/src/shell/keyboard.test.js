import { describe, it, expect } from "vitest";
import { shortcutFor } from "./keyboard.js";

const input = { tagName: "INPUT" };
const body = { tagName: "BODY" };

describe("shortcuts", () => {
  it("maps keys in priority order", () => {
    expect(shortcutFor({ key: "k", ctrlKey: true }, input)).toEqual({ palette: true });
    expect(shortcutFor({ key: "K", metaKey: true }, body)).toEqual({ palette: true });
    expect(shortcutFor({ key: "/" }, body)).toEqual({ search: true });
    expect(shortcutFor({ key: "/" }, input)).toBeNull();
    expect(shortcutFor({ key: "/" }, { tagName: "DIV", isContentEditable: true })).toBeNull();
    expect(shortcutFor({ key: "3", ctrlKey: true }, input)).toEqual({ route: "/decks" });
    expect(shortcutFor({ key: "3", ctrlKey: true, shiftKey: true }, body)).toBeNull();
    expect(shortcutFor({ key: "9", ctrlKey: true }, body)).toBeNull();
  });
});
