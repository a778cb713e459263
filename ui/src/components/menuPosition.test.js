import { describe, it, expect } from "vitest";
import { menuPosition } from "./ContextMenu.jsx";

describe("context menu placement", () => {
  it("keeps the menu inside the window and opens submenus away from the edge", () => {
    expect(menuPosition(100, 100, 4, 1440, 900)).toEqual({ left: 100, top: 100, submenuLeft: false });
    expect(menuPosition(1400, 100, 4, 1440, 900)).toEqual({ left: 1230, top: 100, submenuLeft: true });
    expect(menuPosition(100, 2, 4, 1440, 900).top).toBe(8);
    expect(menuPosition(100, 880, 5, 1440, 900).top).toBe(900 - 5 * 32 - 16);
  });
});
