import { describe, it, expect } from "vitest";
import { progressView } from "./progress.js";

describe("set-up progress", () => {
  it("shows a starting state before the first event", () => {
    expect(progressView(null)).toEqual({ phase: "Starting", right: "", width: 15, message: "Working…" });
  });
  it("counts imported cards and sizes the bar", () => {
    expect(progressView({ phase: "import", processed: 12500, total: 0, message: "Importing cards…" }))
      .toEqual({ phase: "Import", right: "12,500 cards", width: 100, message: "Importing cards…" });
    expect(progressView({ phase: "download", processed: 50, total: 200, message: "m" })).toMatchObject({ right: "25%", width: 25 });
    expect(progressView({ phase: "download", processed: 500, total: 200, message: "m" })).toMatchObject({ right: "100%", width: 100 });
    expect(progressView({ phase: "index", processed: 0, total: 0, message: "" })).toMatchObject({ phase: "Index", right: "", width: 15, message: "Working…" });
  });
});
