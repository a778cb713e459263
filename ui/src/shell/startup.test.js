import { describe, it, expect, vi, beforeAll, beforeEach, afterEach } from "vitest";

// Each case loads fresh modules (the transport and the early replies are per module instance) against
// a fake window whose bridge records what is sent.
let posted;
async function freshStart() {
  vi.resetModules();
  const transport = await import("../bridge/transport.js");
  await transport.detectTransport();
  return {
    startup: await import("./startup.js"),
    pages: await import("./pages.js"),
    dashboard: await import("../features/app/dashboard.js"),
  };
}
const reply = (cmd, ok, value) => {
  const call = posted.find((p) => p.cmd === cmd && !p.answered);
  call.answered = true;
  window.__tallowmereReceive({ id: call.id, ok, value });
};
const sent = () => posted.map((p) => (p.cmd === "get_setting" ? `get_setting ${p.args.key}` : p.cmd));

// The first load of these modules transforms their whole graph (the pages' table, the icons), which on
// a busy machine takes longer than a case's time; done once here, each case's fresh load only runs them.
beforeAll(async () => {
  vi.stubGlobal("window", {});
  await import("./startup.js");
  await import("./pages.js");
  await import("../features/app/dashboard.js");
  vi.unstubAllGlobals();
}, 120_000);

beforeEach(() => {
  posted = [];
  vi.stubGlobal("window", {
    __TALLOWMERE__: { transport: "window" },
    webkit: { messageHandlers: { tallowmere: { postMessage: (m) => posted.push(JSON.parse(m)) } } },
  });
});
afterEach(() => vi.unstubAllGlobals());

describe("start-up commands sent before the interface renders", () => {
  it("sends the shell's and the start page's commands once each, and hands each reply to its taker once", async () => {
    const { startup, pages, dashboard } = await freshStart();
    startup.sendShellStart();
    pages.sendPageLoadAt("/");
    startup.sendShellStart(); // a second start sends nothing more while the replies wait
    pages.sendPageLoadAt("/");
    const early = [
      "get_setting dark_mode", "get_active_game", "get_setting currency", "db_status",
      "list_supported_games", "plugin:app|version",
      "dashboard_summary", "portfolio_value_history", "wishlist_alert_count", "list_supported_games",
    ];
    expect(sent()).toEqual(early);

    reply("db_status", true, { needs_setup: false, game: "mtg" });
    reply("get_setting", true, "false");
    reply("get_active_game", true, "lorcana");
    reply("get_setting", false, "database is locked");
    reply("dashboard_summary", true, { deck_count: 2 });
    reply("portfolio_value_history", false, "no snapshots");
    reply("wishlist_alert_count", true, 3);
    reply("list_supported_games", true, [{ id: "mtg", active: true }]);
    reply("list_supported_games", true, [{ id: "mtg", active: true }]);
    reply("plugin:app|version", true, "0.1.0");

    await expect(startup.takeEarly(startup.readStatus)).resolves.toEqual({ needs_setup: false, game: "mtg" });
    await expect(startup.takeEarly(startup.readDarkMode)).resolves.toBe("false");
    await expect(startup.takeEarly(startup.readActiveGame)).resolves.toBe("lorcana");
    await expect(startup.takeEarly(startup.readCurrency)).rejects.toBe("database is locked");
    await expect(startup.takeEarly(dashboard.dashboardReplies)).resolves.toEqual([
      { status: "fulfilled", value: { deck_count: 2 } },
      { status: "rejected", reason: "no snapshots" },
      { status: "fulfilled", value: 3 },
      { status: "fulfilled", value: [{ id: "mtg", active: true }] },
    ]);
    await expect(startup.takeEarly(startup.readGames)).resolves.toEqual([{ id: "mtg", active: true }]);
    await expect(startup.takeEarly(startup.readVersion)).resolves.toBe("0.1.0");
    expect(sent()).toEqual(early); // every reply came from the early calls

    // Taken once: the next status reload and the next showing of the page are new calls.
    const reload = startup.takeEarly(startup.readStatus);
    startup.takeEarly(dashboard.dashboardReplies);
    expect(sent().slice(early.length)).toEqual([
      "db_status", "dashboard_summary", "portfolio_value_history", "wishlist_alert_count", "list_supported_games",
    ]);
    reply("db_status", true, { needs_setup: true, game: "mtg" });
    await expect(reload).resolves.toEqual({ needs_setup: true, game: "mtg" });
  });

  it("shows a reply that has come without taking it, and forgets the replies a set-up makes stale", async () => {
    const { startup, pages, dashboard } = await freshStart();
    startup.sendShellStart();
    pages.sendPageLoadAt("/");
    expect(startup.earlyOutcome(startup.readStatus)).toBeUndefined(); // on its way
    reply("db_status", true, { needs_setup: true, game: "mtg" });
    reply("get_setting", false, "database is locked");
    for (const cmd of ["dashboard_summary", "portfolio_value_history", "wishlist_alert_count", "list_supported_games", "list_supported_games"])
      reply(cmd, true, []);
    await Promise.resolve();
    await Promise.resolve();
    expect(startup.earlyOutcome(startup.readStatus)).toEqual({ ok: true, value: { needs_setup: true, game: "mtg" } });
    expect(startup.earlyOutcome(startup.readDarkMode)).toEqual({ ok: false, error: "database is locked" });
    expect(startup.earlyOutcome(startup.readGames)).toEqual({ ok: true, value: [] });
    expect(startup.earlyOutcome(startup.readVersion)).toBeUndefined(); // not answered yet
    // Looking does not take: the taker still gets the same reply, and then it is gone.
    await expect(startup.takeEarly(startup.readStatus)).resolves.toEqual({ needs_setup: true, game: "mtg" });
    expect(startup.earlyOutcome(startup.readStatus)).toBeUndefined();

    // The set-up screen comes first: the dashboard and the sidebar ask again when they show after it,
    // and a late answer of a forgotten call is not kept.
    const before = posted.length;
    startup.dropEarly([...pages.pageLoadCalls(), ...startup.SIDEBAR_START]);
    reply("plugin:app|version", true, "0.1.0");
    await Promise.resolve();
    expect(startup.earlyOutcome(startup.readVersion)).toBeUndefined();
    expect(startup.earlyOutcome(dashboard.dashboardReplies)).toBeUndefined();
    startup.takeEarly(dashboard.dashboardReplies);
    startup.takeEarly(startup.readGames);
    startup.takeEarly(startup.readVersion);
    expect(sent().slice(before)).toEqual([
      "dashboard_summary", "portfolio_value_history", "wishlist_alert_count", "list_supported_games",
      "list_supported_games", "plugin:app|version",
    ]);
  });

  it("sends nothing early for a start page without a first load", async () => {
    const { pages } = await freshStart();
    pages.sendPageLoadAt("/settings");
    pages.sendPageLoadAt("/no-such-page");
    expect(posted).toEqual([]);
  });

  it("leaves a failed early call that nobody takes unreported (Vitest fails a run on an unhandled rejection)", async () => {
    const { startup, dashboard } = await freshStart();
    startup.sendShellStart();
    startup.sendEarly(dashboard.dashboardReplies);
    for (const p of [...posted]) reply(p.cmd, false, "core stopped");
    // A taken reply still carries its failure to the taker.
    await expect(startup.takeEarly(startup.readStatus)).rejects.toBe("core stopped");
  });
});
