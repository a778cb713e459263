import { describe, expect, it } from "vitest";
import { backupSizeText, coverageBars, coverageName, selfClearingNotice } from "./settingsView.js";

describe("settings view", () => {
  it("reports backup sizes in MB, and in GB from 1024 MB", () => {
    const cases = [[0, "0 MB"], [1610612736, "1.5 GB"], [1073741824, "1.0 GB"], [1073741823, "1024 MB"], [5 * 1048576 + 600000, "6 MB"]];
    for (const [bytes, text] of cases) expect(backupSizeText(bytes), String(bytes)).toBe(text);
  });

  it("draws coverage as own prices plus estimates", () => {
    expect(coverageBars({ printings: 0, priced: 0, recoverable_by_fallback: 0 })).toEqual({ solid: 0, faded: 0, share: "0.0% priced", unpriced: 0 });
    const bars = coverageBars({ printings: 200, priced: 150, recoverable_by_fallback: 30 });
    expect(bars).toEqual({ solid: 75, faded: 15, share: "90.0% priced", unpriced: 20 });
    expect(coverageName("pokemon")).toBe("Pokémon");
    expect(coverageName("starwars")).toBe("starwars");
  });

  it("each message keeps its own timer: an older one never clears a newer one", () => {
    const shown = [];
    const timers = [];
    const notice = selfClearingNotice((m) => shown.push(m), 3000, {
      set: (fn) => (timers.push(fn), timers.length),
      clear: () => {},
    });
    notice.post("Cache location updated.");
    notice.post("Cleared 3 cached file(s).");
    timers[0](); // the first message's time is up
    expect(shown).toEqual(["Cache location updated.", "Cleared 3 cached file(s)."]);
    timers[1]();
    expect(shown.at(-1)).toBeNull();
  });
});
