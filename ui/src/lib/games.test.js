import { describe, it, expect } from "vitest";
import { gameDescriptor, colorValues, colorOf, gameFormats, foilLabel, accentVar, accentHex, isDarkSetting } from "./games.js";

describe("per-game tables", () => {
  it("gives Magic's descriptor for absent and unknown games", () => {
    expect(gameDescriptor(undefined).isMagic).toBe(true);
    expect(gameDescriptor("").isMagic).toBe(true);
    expect(gameDescriptor("chess").costLabel).toBe("Mana value");
    expect(gameDescriptor("lorcana").isMagic).toBe(false);
    expect(gameDescriptor("pokemon")).toMatchObject({ costLabel: "HP", colorLabel: "Type", hasCurve: false });
  });

  it("lists colour values per game, none for unknown ids", () => {
    expect(colorValues()).toEqual(["W", "U", "B", "R", "G"]);
    expect(colorValues("yugioh")[0]).toBe("DARK");
    expect(colorValues("chess")).toEqual([]);
    expect(colorOf("lorcana", "Nope")).toBe("#8a95a6");
  });

  it("falls back for unknown games and reads ids in any case", () => {
    expect(gameFormats("chess")).toEqual([]);
    expect(foilLabel("chess")).toBe("Foil");
    expect(accentVar("MTG")).toBe("var(--game-accent-mtg)");
    expect(accentVar("chess")).toBeUndefined();
    expect(accentHex("chess")).toBeUndefined();
  });

  it("reads dark mode as dark unless exactly false", () => {
    for (const v of [null, undefined, "true", "FALSE", "0", ""]) expect(isDarkSetting(v)).toBe(true);
    expect(isDarkSetting("false")).toBe(false);
  });
});

import { getActiveFormats, applySupportedGames } from "./games.js";

describe("active-game format list", () => {
  it("starts with the default list and follows the active game's formats", () => {
    expect(getActiveFormats()).toEqual(["commander", "standard", "modern", "pioneer", "legacy", "vintage", "pauper", "casual"]);
    applySupportedGames([{ id: "mtg", active: false, formats: ["x"] }, { id: "lorcana", active: true, formats: [] }]);
    expect(getActiveFormats()[0]).toBe("commander");
    applySupportedGames([{ id: "lorcana", active: true, formats: ["core", "infinity"] }]);
    expect(getActiveFormats()).toEqual(["core", "infinity"]);
  });
});
