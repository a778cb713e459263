import { describe, it, expect, afterEach } from "vitest";
import { commandRunner } from "./runner.js";
import { registerOverlayHost } from "../overlays/host.js";

// A command whose calls the test answers by hand, in any order.
function manual() {
  const calls = [];
  const command = (...params) =>
    new Promise((resolve, reject) => {
      calls.push({ params, resolve, reject });
    });
  return { command, calls };
}

let toasts = [];
let stopHost = null;
function withHost() {
  toasts = [];
  stopHost = registerOverlayHost({ toast: (m, tone) => toasts.push([m, tone]), confirm: async () => false, prompt: async () => null });
}
afterEach(() => stopHost?.());

describe("command runner", () => {
  it("answers each call and shows failures as error toasts unless quiet", async () => {
    withHost();
    const { command, calls } = manual();
    const states = [];
    const loud = commandRunner(command, {}, (s) => states.push(s));
    const a = loud.run("x", 1);
    const b = loud.run("y");
    expect(calls.map((c) => c.params)).toEqual([["x", 1], ["y"]]);
    expect(states.at(-1)).toEqual({ loading: true, error: null });
    calls[0].reject("database is locked");
    calls[1].resolve({ n: 2 });
    await expect(a).resolves.toEqual({ ok: false, error: "database is locked" });
    await expect(b).resolves.toEqual({ ok: true, value: { n: 2 } });
    expect(states.at(-1)).toEqual({ loading: false, error: null });
    expect(toasts).toEqual([["database is locked", "error"]]);

    const quiet = commandRunner(command, { quiet: true }, (s) => states.push(s));
    const c = quiet.run();
    calls[2].reject(new Error("boom"));
    await expect(c).resolves.toEqual({ ok: false, error: "boom" });
    expect(states.at(-1)).toEqual({ loading: false, error: "boom" });
    expect(toasts).toHaveLength(1);
  });

  it("with latestOnly drops the answers of older calls, failures included", async () => {
    withHost();
    const { command, calls } = manual();
    const states = [];
    const r = commandRunner(command, { latestOnly: true }, (s) => states.push(s));
    const older = r.run(1);
    const newer = r.run(2);
    calls[1].resolve("new");
    await expect(newer).resolves.toEqual({ ok: true, value: "new" });
    expect(states.at(-1).loading).toBe(false);
    calls[0].reject("late failure");
    await expect(older).resolves.toEqual({ ok: false });
    expect(toasts).toEqual([]);
    expect(states.at(-1)).toEqual({ loading: false, error: null });

    const pending = r.run(3);
    r.drop();
    expect(states.at(-1).loading).toBe(false);
    calls[2].resolve("after drop");
    await expect(pending).resolves.toEqual({ ok: false });
  });

  it("after close changes no state, but a failure still reaches the user", async () => {
    withHost();
    const { command, calls } = manual();
    const states = [];
    const r = commandRunner(command, {}, (s) => states.push(s));
    const save = r.run();
    const load = r.run();
    const seen = states.length;
    r.close();
    calls[0].reject("disk full");
    calls[1].resolve("late");
    await expect(save).resolves.toEqual({ ok: false });
    await expect(load).resolves.toEqual({ ok: false });
    expect(states).toHaveLength(seen);
    expect(toasts).toEqual([["disk full", "error"]]);
  });
});
