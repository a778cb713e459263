import { describe, expect, it } from "vitest";
import { boxesOf, coveredBy, halvesByBoxes } from "./background.js";

// Boxes are [left, top, right, bottom]: sparks 20 px wide, 200 px apart, and in pairs 10 px apart in height.
const apart = (i) => [i * 200, i * 100, i * 200 + 20, i * 100 + 30];
const paired = (i) => {
  const top = Math.floor(i / 2) * 100 + (i % 2) * 10;
  return [i * 200, top, i * 200 + 20, top + 30];
};
describe("boxesOf: the boxes an engine painting without a compositor makes of a frame's repaints", () => {
  const cases = [
    { name: "none", boxes: [], count: 0 },
    { name: "one", boxes: [[0, 0, 10, 10]], count: 1 },
    { name: "two apart in height", boxes: [[0, 0, 10, 10], [50, 40, 60, 50]], count: 2 },
    { name: "two side by side at one height", boxes: [[0, 0, 10, 10], [50, 0, 60, 10]], count: 2 },
    { name: "two apart, half at one height: cut in two each", boxes: [[0, 0, 10, 10], [50, 5, 60, 15]], count: 4 },
    { name: "two overlapping: joined in the middle band", boxes: [[0, 0, 10, 10], [5, 5, 15, 15]], count: 3 },
    { name: "one on another, alike: one box", boxes: [[0, 0, 10, 10], [0, 10, 10, 20]], count: 1 },
    { name: "a spark beside the glow's box cuts it in three", boxes: [[100, 0, 200, 300], [0, 50, 10, 70]], count: 4 },
    { name: "a spark inside the glow's box", boxes: [[100, 0, 200, 300], [150, 50, 160, 70]], count: 1 },
    {
      name: "six sparks apart in height",
      boxes: [0, 1, 2, 3, 4, 5].map(apart),
      count: 6,
    },
    {
      name: "six sparks in three pairs",
      boxes: [0, 1, 2, 3, 4, 5].map(paired),
      count: 12,
    },
  ];
  it.each(cases)("$name", ({ boxes, count }) => {
    expect(boxesOf(boxes)).toBe(count);
  });
});

describe("halvesByBoxes: which sparks move half a frame later", () => {
  const cases = [
    { name: "six apart: one frame", boxes: [0, 1, 2, 3, 4, 5].map(apart), most: 8, halves: [0, 0, 0, 0, 0, 0] },
    // Two pairs make eight boxes, a ninth is one too many: the third pair waits.
    { name: "three pairs", boxes: [0, 1, 2, 3, 4, 5].map(paired), most: 8, halves: [0, 0, 0, 0, 1, 1] },
    { name: "fewer boxes allowed", boxes: [0, 1, 2, 3].map(apart), most: 3, halves: [0, 0, 0, 1] },
    { name: "a spark without a box moves first", boxes: [null, apart(0)], most: 8, halves: [0, 0] },
  ];
  it.each(cases)("$name", ({ boxes, most, halves }) => {
    expect(halvesByBoxes(boxes, most)).toEqual(halves);
  });
});

describe("coveredBy: whether a spark's box is wholly under an opaque part of the page", () => {
  // A spark's box, and the layers at its centre from the topmost element up to the interface's root.
  const spark = [100, 100, 120, 120];
  const layer = (rect, more = {}) => ({ rect, opaque: false, radius: 0, opacity: 1, ...more });
  const root = layer([0, 0, 1440, 900]);
  const panel = (more) => layer([50, 50, 400, 400], { opaque: true, ...more });
  const cases = [
    { name: "the page's root only (no background of its own)", layers: [root], covered: false },
    { name: "an opaque panel around it", layers: [layer([90, 90, 130, 130]), panel(), root], covered: true },
    { name: "a translucent panel", layers: [panel({ opaque: false }), root], covered: false },
    {
      name: "an opaque panel it reaches out of",
      layers: [layer([110, 50, 400, 400], { opaque: true }), root],
      covered: false,
    },
    { name: "a rounded corner it would show at", layers: [panel({ radius: 60 }), root], covered: false },
    { name: "a rounded corner clear of it", layers: [panel({ radius: 12 }), root], covered: true },
    { name: "an opaque panel faded", layers: [panel({ opacity: 0.5 }), root], covered: false },
    {
      name: "an opaque panel within a faded one",
      layers: [panel(), layer([0, 0, 900, 900], { opacity: 0.9 }), root],
      covered: false,
    },
    {
      name: "a faded child over an opaque panel",
      layers: [layer([95, 95, 125, 125], { opacity: 0.9 }), panel(), root],
      covered: true,
    },
  ];
  it.each(cases)("$name", ({ layers, covered }) => {
    expect(coveredBy(spark, layers)).toBe(covered);
  });
});
