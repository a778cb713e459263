import { describe, it, expect } from "vitest";
import { askConfirm, askText, showToast, registerOverlayHost } from "./host.js";

describe("overlay entry points", () => {
  it("answer at once without a mounted host", async () => {
    expect(() => showToast("dropped")).not.toThrow();
    await expect(askConfirm({ title: "x" })).resolves.toBe(false);
    await expect(askText({ title: "x" })).resolves.toBeNull();
  });

  it("forward to the host while it is registered", async () => {
    const toasts = [];
    const stop = registerOverlayHost({
      toast: (m, tone) => toasts.push([m, tone]),
      confirm: async () => true,
      prompt: async () => "typed",
    });
    showToast("hello");
    showToast("bad", "error");
    await expect(askConfirm({ title: "x" })).resolves.toBe(true);
    await expect(askText({ title: "x" })).resolves.toBe("typed");
    stop();
    await expect(askConfirm({ title: "x" })).resolves.toBe(false);
    expect(toasts).toEqual([["hello", "success"], ["bad", "error"]]);
  });
});
