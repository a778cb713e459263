import { describe, it, expect, vi, afterEach } from "vitest";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("declared wrappers", () => {
  it("send exactly their keys in the core's form, optional ones as null", async () => {
    const posted = [];
    vi.stubGlobal("window", {
      __TALLOWMERE__: { transport: "window" },
      webkit: { messageHandlers: { tallowmere: { postMessage: (m) => posted.push(JSON.parse(m)) } } },
    });
    vi.resetModules();
    const { detectTransport } = await import("./transport.js");
    const { defineCommands } = await import("./define.js");
    await detectTransport();
    const w = defineCommands({
      plain: { name: "list_sets", args: [] },
      two: { name: "find_by_set_number", args: ["setCode", "number"] },
      maybe: { name: "scan_match", args: ["text", "limit"], optional: ["limit"] },
    });
    w.plain();
    w.two("lea", "161");
    w.maybe("bolt");
    w.maybe("bolt", 0);
    expect(posted.map(({ cmd, args }) => [cmd, args])).toEqual([
      ["list_sets", {}],
      ["find_by_set_number", { setCode: "lea", number: "161" }],
      ["scan_match", { text: "bolt", limit: null }],
      ["scan_match", { text: "bolt", limit: 0 }],
    ]);
  });
});
