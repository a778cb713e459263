import { describe, it, expect } from "vitest";
import { menuPosition } from "./ContextMenu.jsx";
import { menuShift } from "./ActionMenu.jsx";

describe("context menu placement", () => {
  it.each([
    // x, y, menu width × height, window → left, top, submenus to the left
    ["opens at the point", 100, 100, 200, 128, 1440, 900, { left: 100, top: 100, submenuLeft: false }],
    ["moves in from the right edge", 1400, 100, 200, 128, 1440, 900, { left: 1232, top: 100, submenuLeft: true }],
    ["keeps the margin at the top", 100, 2, 200, 128, 1440, 900, { left: 100, top: 8, submenuLeft: false }],
    ["moves up from the bottom edge", 100, 880, 200, 160, 1440, 900, { left: 100, top: 732, submenuLeft: false }],
    ["a menu taller than the window starts at the top margin", 100, 300, 200, 1000, 1440, 900, { left: 100, top: 8, submenuLeft: false }],
    ["a wide menu in a narrow window keeps the left margin", 10, 10, 400, 100, 300, 600, { left: 8, top: 10, submenuLeft: true }],
    ["submenus flip where a second menu would pass the edge", 1000, 100, 240, 100, 1440, 900, { left: 1000, top: 100, submenuLeft: true }],
  ])("%s", (_, x, y, w, h, width, height, expected) => {
    expect(menuPosition(x, y, w, h, width, height)).toEqual(expected);
  });
});

describe("action menu placement", () => {
  const rect = (left, top, width, height) => ({ left, top, right: left + width, height });
  it.each([
    // the menu's box where it first opens (4 px under its button), the button's top, window → shift
    ["fits where it opens", rect(100, 40, 220, 80), 4, 1280, 800, { dx: 0, dy: 0, up: false, maxHeight: null }],
    ["moves left off the right edge", rect(1150, 40, 220, 80), 4, 1280, 800, { dx: -98, dy: 0, up: false, maxHeight: null }],
    ["moves right off the left edge", rect(-60, 40, 220, 80), 4, 900, 700, { dx: 68, dy: 0, up: false, maxHeight: null }],
    ["opens above the button without room below", rect(100, 600, 220, 200), 564, 1280, 700, { dx: 0, dy: 0, up: true, maxHeight: null }],
    ["moves up over its button, whole, when neither side has room but the window has", rect(100, 200, 290, 517), 164, 900, 700, { dx: 0, dy: -25, up: false, maxHeight: null }],
    ["a menu as tall as the window but its margins ends at the bottom margin", rect(100, 40, 290, 684), 4, 900, 700, { dx: 0, dy: -32, up: false, maxHeight: null }],
    ["scrolls below when taller than the window and below has more room", rect(100, 200, 290, 717), 164, 900, 700, { dx: 0, dy: 0, up: false, maxHeight: 492 }],
    ["scrolls above when taller than the window and that side has more room", rect(100, 500, 220, 800), 464, 1280, 700, { dx: 0, dy: 0, up: true, maxHeight: 452 }],
  ])("%s", (_, r, buttonTop, width, height, expected) => {
    expect(menuShift(r, buttonTop, width, height)).toEqual(expected);
  });
});
