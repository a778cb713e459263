import { describe, it, expect } from "vitest";
import { previewPlace } from "./previewPlace.js";

const size = { width: 366, height: 512 };
const box = (left, top, width, height) => ({ left, top, right: left + width, bottom: top + height });

describe("hover preview placement", () => {
  it.each([
    // pointer, window, regions kept clear, expected place
    ["right of the pointer when it fits", { x: 300, y: 400 }, { width: 1440, height: 900 }, [], { left: 324, top: 144 }],
    ["left of it near the right edge", { x: 1300, y: 400 }, { width: 1440, height: 900 }, [], { left: 910, top: 144 }],
    ["kept inside the window's height", { x: 300, y: 40 }, { width: 1440, height: 900 }, [], { left: 324, top: 12 }],
    ["against the right edge when neither side fits", { x: 350, y: 350 }, { width: 700, height: 700 }, [], { left: 322, top: 94 }],
    // A detail's picture on the left: the left place would cover it, the edge place does not.
    ["never over the detail's picture", { x: 600, y: 350 }, { width: 900, height: 700 }, [box(40, 80, 240, 336)], { left: 522, top: 94 }],
    ["the right place when the picture is on the left", { x: 300, y: 400 }, { width: 1440, height: 900 }, [box(40, 80, 240, 336)], { left: 324, top: 144 }],
    ["nowhere when every place covers it", { x: 450, y: 350 }, { width: 900, height: 700 }, [box(0, 0, 900, 700)], null],
  ])("%s", (_, pointer, view, avoid, place) => {
    expect(previewPlace(pointer, size, view, avoid)).toEqual(place);
  });
});
