import { describe, it, expect } from "vitest";
import { rememberAddress, cachedAddress, cacheSize, imageKey } from "./imageCache.js";

describe("image address cache", () => {
  it("empties itself once it holds more than 3,000 entries", () => {
    for (let i = 0; i <= 3000; i++) rememberAddress(imageKey(`id${i}`, "small"), `a${i}`);
    expect(cacheSize()).toBe(3001);
    expect(cachedAddress("id5:small")).toBe("a5");
    rememberAddress("new:normal", "x");
    expect(cacheSize()).toBe(1);
    expect(cachedAddress("id5:small")).toBeUndefined();
  });
});
