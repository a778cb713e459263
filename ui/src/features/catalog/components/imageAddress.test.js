import { describe, it, expect } from "vitest";
import { immediateAddress, PLACEHOLDER } from "./imageAddress.js";
import { rememberAddress } from "./imageCache.js";

const card = (id, normal, small) => ({ scryfall_id: id, image_normal: normal, image_small: small, name: "x" });
const UUID = "0000579f-7b35-4ed3-b44c-db2a538066fe";

describe("card picture address", () => {
  it("shows the placeholder at once for a card without a picture of that size", () => {
    expect(immediateAddress(card(UUID, null, "s.jpg"), "normal", true)).toBe(PLACEHOLDER);
  });
  it("asks the image cache only for known id forms inside the shell", () => {
    expect(immediateAddress(card(UUID, "n.jpg"), "normal", true)).toBeNull();
    expect(immediateAddress(card("yugioh:123", "n.jpg"), "normal", true)).toBeNull();
    expect(immediateAddress(card("../../evil", "n.jpg"), "normal", true)).toBe(PLACEHOLDER);
    expect(immediateAddress(card("mtg-thing", null, "s.jpg"), "small", true)).toBe(PLACEHOLDER);
  });
  it("uses the card's own address outside the shell, and the cache first", () => {
    expect(immediateAddress(card("lorcana:a-1", "https://x/n.jpg"), "normal", false)).toBe("https://x/n.jpg");
    rememberAddress(`${UUID}:small`, "/asset?path=c");
    expect(immediateAddress(card(UUID, null, "s.jpg"), "small", true)).toBe("/asset?path=c");
  });
  it("asks the cache for a card known only by its id, and only for an id of the catalogue's shape", () => {
    for (const inShell of [true, false]) {
      expect(immediateAddress({ scryfall_id: "11111111-2222-4333-8444-555555555555", name: "x" }, "small", inShell)).toBeNull();
      expect(immediateAddress({ scryfall_id: "pokemon:base1-4", name: "x" }, "small", inShell)).toBeNull();
      for (const id of ["../../etc/passwd", "..", "pokemon:..", "pokemon:a/b", "yugioh:a\\b", "", undefined, 42]) {
        expect(immediateAddress({ scryfall_id: id, name: "x" }, "small", inShell)).toBe(PLACEHOLDER);
      }
    }
  });
});
