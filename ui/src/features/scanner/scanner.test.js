import { describe, expect, it } from "vitest";
import { bandIn, guideRect, nameBand } from "./geometry.js";
import { gateStrip, isPlausibleName, joinLorcanaName, worthMatching } from "./text.js";
import { differenceHash, hammingDistance, matchFingerprint } from "./fingerprint.js";
import { nextMisses, pauseAfter, runScanLoop, IDLE_TEXT } from "./pacing.js";
import { detectCard, detectSize } from "./detect.js";
import { cleanStrip, sharpness, stripScale } from "./strip.js";
import { readPhoto } from "./photo.js";
import { ocrErrorText } from "./ocrError.js";
import { blockLines } from "./blockLines.js";

describe("quality gates", () => {
  it("let a strip through at exactly the thresholds", () => {
    const cases = [
      [42, 2, null],
      [41.9, 50, "contrast"],
      [0, 0, "contrast"],
      [42, 1.5, null], // rounds to 2
      [42, 1.49, "sharpness"],
      [200, Infinity, null],
    ];
    for (const [contrast, sharp, skipped] of cases) expect(gateStrip(contrast, sharp), `${contrast}/${sharp}`).toBe(skipped);
  });

  it("a uniform grey strip has contrast 0 and is skipped", () => {
    const w = 30, h = 10;
    const rgba = new Uint8ClampedArray(w * h * 4).fill(128);
    expect(cleanStrip(rgba, w, h, 20)).toBe(0);
    expect(gateStrip(0, sharpness(rgba, w, h))).toBe("contrast");
  });

  it("clean-up stretches, boosts and turns light-on-dark text dark-on-light", () => {
    // Dark strip with one light stroke: mostly dark, so it is inverted.
    const w = 10, h = 1;
    const rgba = new Uint8ClampedArray(w * h * 4);
    for (let i = 0; i < w; i++) rgba.set(i === 4 ? [200, 200, 200, 255] : [40, 40, 40, 255], i * 4);
    expect(cleanStrip(rgba, w, h, 20)).toBeCloseTo(160, 5);
    expect(rgba[0]).toBe(255); // background now white
    expect(rgba[16]).toBe(0); // the stroke now black
    expect(stripScale(13)).toBe(10);
    expect(stripScale(26)).toBe(5);
    expect(stripScale(100)).toBe(3);
  });
});

describe("plausible names and matching threshold", () => {
  it("needs four letters with a run of three", () => {
    const cases = [["Ab Cd", false], ["Abc d", true], ["Sol Ring", true], ["", false], ["12 345", false], ["x-y-z-w", false], ["Bolt", true]];
    for (const [text, ok] of cases) expect(isPlausibleName(text), text).toBe(ok);
  });
  it("sends confidence 55 to the matcher and never 54", () => {
    expect(worthMatching("Lightning Bolt", 55)).toBe(true);
    expect(worthMatching("Lightning Bolt", 54)).toBe(false);
    expect(worthMatching("Ab Cd", 99)).toBe(false);
  });
});

describe("name bands", () => {
  it("chooses the band by game in lower case", () => {
    expect(nameBand("POKEMON").h).toBe(0.11);
    expect(nameBand("lorcana").mode).toBe("block");
    expect(nameBand("yugioh")).toEqual(nameBand("mtg"));
    expect(nameBand(undefined)).toEqual(nameBand("mtg"));
  });
  it("stays inside its rectangle, also with a margin", () => {
    const rect = { x: 10, y: 20, w: 100, h: 140 };
    const band = bandIn(rect, { x: 0.05, y: 0.05, w: 0.76, h: 0.055 });
    for (const [k, v] of Object.entries({ x: 15, y: 27, w: 76, h: 7.7 })) expect(band[k]).toBeCloseTo(v);
    const wide = bandIn(rect, { x: 0.05, y: 0.9, w: 0.95, h: 0.2 }, 0.03);
    expect(wide.x).toBeCloseTo(12);
    expect(wide.x + wide.w).toBeCloseTo(110);
    expect(wide.y + wide.h).toBeCloseTo(160);
    const g = guideRect(1000, 500);
    expect(g.h).toBeCloseTo(410);
    expect(g.w / g.h).toBeCloseTo(5 / 7);
    expect(g.x + g.w / 2).toBeCloseTo(500);
  });
});

describe("fingerprints", () => {
  const bits = (ones) => {
    const b = new Uint8Array(256);
    for (let i = 0; i < ones; i++) b[i] = 1;
    return b;
  };
  const card = (id) => ({ scryfall_id: id, name: `Card ${id}` });
  const zero = bits(0);

  it("accepts a lone card up to distance 88 (margin 14)", () => {
    expect(matchFingerprint(zero, [{ card: card("a"), hash: bits(88) }])).toMatchObject({ distance: 88, margin: 14, rejected: null });
    expect(matchFingerprint(zero, [{ card: card("a"), hash: bits(89) }])).toMatchObject({ distance: 89, rejected: "distance" });
  });
  it("rejects two cards closer than 14 bits apart, and compares each card by its nearest entry", () => {
    const index = [
      { card: card("a"), hash: bits(30) },
      { card: card("b"), hash: bits(40) },
    ];
    expect(matchFingerprint(zero, index)).toMatchObject({ card: card("a"), distance: 30, margin: 10, rejected: "margin" });
    const several = [
      { card: card("a"), hash: bits(60) },
      { card: card("b"), hash: bits(50) },
      { card: card("a"), hash: bits(20) },
    ];
    expect(matchFingerprint(zero, several)).toMatchObject({ card: card("a"), distance: 20, margin: 30, rejected: null });
  });
  it("keeps the first of equally near entries and finds nothing in an empty index", () => {
    const index = [
      { card: card("a"), hash: bits(5) },
      { card: card("b"), hash: bits(5) },
    ];
    expect(matchFingerprint(zero, index)).toMatchObject({ card: card("a"), margin: 0, rejected: "margin" });
    expect(matchFingerprint(zero, [])).toBeNull();
  });
  it("hashes brightness steps left to right", () => {
    const rgba = new Uint8ClampedArray(17 * 16 * 4);
    for (let r = 0; r < 16; r++) for (let c = 0; c < 17; c++) rgba.fill(c * 10, (r * 17 + c) * 4, (r * 17 + c) * 4 + 3);
    expect(hammingDistance(differenceHash(rgba), bits(256))).toBe(0);
    expect(hammingDistance(differenceHash(null), zero)).toBe(0);
  });
});

describe("pacing", () => {
  it("ten empty frames pause 145, 210, … up to 600 ms from the eighth miss", () => {
    const pauses = [];
    let misses = 0;
    for (let i = 0; i < 10; i++) {
      misses = nextMisses(misses, { text: "", matches: [] });
      pauses.push(pauseAfter(misses, 600));
    }
    expect(pauses).toEqual([145, 210, 275, 340, 405, 470, 535, 600, 600, 600]);
    expect(pauseAfter(nextMisses(5, { text: "Bolt", matches: [] }), 600)).toBe(80);
  });

  it("the loop runs frames one at a time, reports an idle camera once, and never calls back after stopping", async () => {
    const events = [];
    let frames = 0;
    let ready = false;
    let active = true;
    const script = [{ text: "", matches: [] }, { text: "Bolt", matches: [] }, { text: "", matches: [] }];
    await runScanLoop({
      isActive: () => active,
      frameReady: () => ready,
      scan: async () => {
        if (frames === 2) active = false; // stopped while the third frame is read
        return script[frames++];
      },
      onResult: (r) => events.push(`result ${r.text}`),
      onError: (t) => events.push(`error ${t}`),
      gapMs: 600,
      sleep: async (ms) => {
        events.push(`sleep ${ms}`);
        if (events.filter((e) => e === "sleep 600").length === 5) ready = true; // camera comes alive
      },
    });
    expect(events).toEqual([
      "sleep 600", "sleep 600", "sleep 600", `error ${IDLE_TEXT}`, "sleep 600", "sleep 600",
      "result ", "sleep 145", "result Bolt", "sleep 80",
    ]);
    expect(frames).toBe(3);
  });
});

describe("Lorcana names", () => {
  it("joins the name and subtitle and stops at the type line", () => {
    const lines = [
      { text: "Mickey Mouse", confidence: 80 },
      { text: "Brave Little Tailor", confidence: 70 },
      { text: "• Storyborn • Hero •", confidence: 40 },
    ];
    expect(joinLorcanaName(lines)).toEqual({ text: "Mickey Mouse - Brave Little Tailor", confidence: 75 });
  });
  it("skips noise, strips trailing marks and single letters", () => {
    const lines = [
      { text: "", confidence: 0 },
      { text: "~ 3 %", confidence: 10 },
      { text: "Elsa ,. e", confidence: 60 },
      { text: "Snow Queen 4", confidence: 90 },
      { text: "Extra line", confidence: 90 },
    ];
    expect(joinLorcanaName(lines)).toEqual({ text: "Elsa - Snow Queen", confidence: 5 });
    expect(joinLorcanaName([{ text: "· only", confidence: 50 }])).toEqual({ text: "", confidence: 50 });
  });
});

describe("photos", () => {
  it("stops after a first strip read with confidence 75, else keeps the best counted reading", async () => {
    const calls = [];
    const once = await readPhoto(async (r) => (calls.push(r), { text: "Sol Ring", confidence: 75 }), 500, 700, "mtg");
    expect(once).toEqual({ text: "Sol Ring", confidence: 75 });
    expect(calls).toHaveLength(1);
    const answers = [{ text: "ab", confidence: 90 }, { text: "Counterspel", confidence: 40 }, { text: "Counterspell", confidence: 60 }];
    expect(await readPhoto(async () => answers.shift(), 500, 700, "mtg")).toEqual({ text: "Counterspell", confidence: 60 });
    expect(await readPhoto(async () => ({ text: "", confidence: 99 }), 500, 700, "mtg")).toEqual({ text: "", confidence: 0 });
  });
});

describe("card detection", () => {
  // A frame of W × H with a bright card outline at `rect` on a flat table.
  function frame(W, H, rect) {
    const { w, h } = detectSize(W, H);
    const g = new Float32Array(w * h).fill(60);
    const s = w / W;
    const x0 = Math.round(rect.x * s), y0 = Math.round(rect.y * s), x1 = Math.round((rect.x + rect.w) * s), y1 = Math.round((rect.y + rect.h) * s);
    for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) g[y * w + x] = ((x >> 1) + (y >> 1)) % 2 ? 240 : 20; // a busy card face
    return { g, w, h };
  }
  it("finds a card-shaped busy area and its box", () => {
    const W = 1280, H = 720;
    const rect = { x: 480, y: 120, w: 320, h: 448 };
    const f = frame(W, H, rect);
    const found = detectCard(f.g, f.w, f.h, W, H);
    expect(found).not.toBeNull();
    expect(found.rect.x).toBeGreaterThan(rect.x - 40);
    expect(found.rect.x).toBeLessThan(rect.x + 10);
    expect(found.rect.x + found.rect.w).toBeGreaterThan(rect.x + rect.w - 10);
    expect(found.rect.y + found.rect.h).toBeGreaterThan(rect.y + rect.h - 10);
    expect(found.tilt).toBe(0);
  });
  it("finds nothing on a flat frame, in a frame too small, or in a shape that is no card", () => {
    const flat = new Float32Array(160 * 90).fill(100);
    expect(detectCard(flat, 160, 90, 1280, 720)).toBeNull();
    expect(detectCard(new Float32Array(160 * 12), 160, 12, 1600, 120)).toBeNull();
    const strip = frame(1280, 720, { x: 0, y: 300, w: 1280, h: 60 });
    expect(detectCard(strip.g, strip.w, strip.h, 1280, 720)).toBeNull();
  });
});

describe("recognizer errors and block lines", () => {
  it("turns anything thrown into one text", () => {
    expect(ocrErrorText("bad")).toBe("bad");
    expect(ocrErrorText({ message: "no wasm" })).toBe("no wasm");
    expect(ocrErrorText({ type: "error" })).toBe('worker error event (type="error") — the OCR worker/wasm failed to load');
    expect(ocrErrorText({ code: 7 })).toBe('{"code":7}');
    expect(ocrErrorText({})).toBe("empty error — the OCR worker or wasm failed to load");
    expect(ocrErrorText(undefined)).toBe("empty error — the OCR worker or wasm failed to load");
    const e = new Error("boom");
    expect(ocrErrorText(e)).toBe(e.stack);
  });
  it("reads lines from blocks, else from the plain text", () => {
    const data = { blocks: [{ paragraphs: [{ lines: [{ text: " Sol  Ring\n", confidence: 91 }, { text: " ", confidence: 5 }] }] }] };
    expect(blockLines(data)).toEqual([{ text: "Sol Ring", confidence: 91 }]);
    expect(blockLines({ blocks: [], text: "A b\n\n Cde \n", confidence: 33 })).toEqual([
      { text: "A b", confidence: 33 },
      { text: "Cde", confidence: 33 },
    ]);
  });
});

describe("status line", async () => {
  const { statusLine } = await import("./status.js");
  it("reads by priority", () => {
    const base = { error: null, engineLoading: false, framesRead: 0, last: null };
    expect(statusLine({ ...base, error: "recognize failed: x", engineLoading: true })).toBe("⚠ OCR recognize failed: x");
    expect(statusLine({ ...base, engineLoading: true })).toBe("Loading OCR engine…");
    expect(statusLine(base)).toBe("Engine ready — hold a card in the band (no frame read yet).");
    expect(statusLine({ ...base, framesRead: 2, last: { text: "", matches: 0, confidence: 0 } })).toBe(
      "Engine ran but read no text — adjust framing/lighting so the name fills the band.",
    );
    expect(statusLine({ ...base, framesRead: 3, last: { text: "Sol Ring", matches: 1, confidence: 87.6 } })).toBe("Last read: “Sol Ring” · 88% conf · 1 match");
    expect(statusLine({ ...base, last: { text: "Bolt", matches: 2, confidence: null } })).toBe("Last read: “Bolt” · 2 matches");
  });
});

describe("a camera that cannot start", async () => {
  const { cameraFailure } = await import("./status.js");
  const { NO_CAMERA_API } = await import("../../lib/camera.js");
  const named = (name, message) => Object.assign(new Error(message), { name });
  it.each([
    ["no camera interface", new Error(NO_CAMERA_API), true],
    ["no video device", named("NotFoundError", "Requested device not found"), true],
    ["the older name of no device", named("DevicesNotFoundError", "none"), true],
    ["a denied permission", named("NotAllowedError", "Permission denied"), false],
    ["a busy device", named("NotReadableError", "Could not start video source"), false],
    ["a thrown text", "odd failure", false],
  ])("%s", (_, err, missing) => {
    expect(cameraFailure(err)).toEqual({ missing, message: err instanceof Error ? err.message : err });
  });
});
