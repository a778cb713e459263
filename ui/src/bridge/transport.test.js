import { describe, it, expect, vi, beforeEach, afterEach } from "vitest";
import { linkKey } from "./linkKey.js";

const TOKEN = "ab".repeat(32);

// The tab's session storage.
function memoryStorage() {
  const items = new Map();
  return {
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => items.set(k, String(v)),
    removeItem: (k) => items.delete(k),
  };
}

// The transport keeps its detected state per module instance; each case loads
// a fresh copy against its own fake window.
async function freshBridge() {
  vi.resetModules();
  return import("./transport.js");
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("window transport", () => {
  let posted;
  beforeEach(() => {
    posted = [];
    const win = {
      __TALLOWMERE__: { transport: "window" },
      webkit: { messageHandlers: { tallowmere: { postMessage: (m) => posted.push(JSON.parse(m)) } } },
    };
    vi.stubGlobal("window", win);
  });

  it("matches replies to requests by id and rejects with the core's text", async () => {
    const bridge = await freshBridge();
    expect(await bridge.detectTransport()).toBe("window");
    expect(bridge.isDesktopShell()).toBe(true);
    const a = bridge.invoke("get_setting", { key: "dark_mode" });
    const b = bridge.invoke("get_card", { scryfallId: "x" });
    expect(posted.map((p) => p.cmd)).toEqual(["get_setting", "get_card"]);
    window.__tallowmereReceive({ id: posted[1].id, ok: false, value: "not found: card x" });
    window.__tallowmereReceive({ id: posted[0].id, ok: true, value: "false" });
    await expect(a).resolves.toBe("false");
    await expect(b).rejects.toBe("not found: card x");
  });

  it("delivers events until the stop function runs", async () => {
    const bridge = await freshBridge();
    await bridge.detectTransport();
    const seen = [];
    const stop = await bridge.listen("sync://progress", (e) => seen.push(e.payload.phase));
    window.__tallowmereEvent({ event: "sync://progress", payload: { phase: "index" } });
    window.__tallowmereEvent({ event: "netplay://status", payload: { phase: "other" } });
    stop();
    window.__tallowmereEvent({ event: "sync://progress", payload: { phase: "done" } });
    expect(seen).toEqual(["index"]);
    expect(bridge.convertFileSrc("/tmp/a b.jpg")).toBe("tallowmere-asset://localhost/%2Ftmp%2Fa%20b.jpg");
  });
});

describe("loopback transport", () => {
  it("is chosen only when the server answers hello, and passes failures through as text", async () => {
    const calls = [];
    vi.stubGlobal("window", {});
    vi.stubGlobal("location", { protocol: "http:", href: "http://127.0.0.1:5/cards?token=" + TOKEN });
    vi.stubGlobal("sessionStorage", memoryStorage());
    vi.stubGlobal("fetch", async (url, init) => {
      calls.push([url, init?.body, init?.headers]);
      if (url === "/ipc/hello") return { ok: true, json: async () => ({ transport: "serve" }) };
      const { cmd } = JSON.parse(init.body);
      if (cmd === "db_status") return { ok: true, status: 200, json: async () => ({ ok: true, value: { card_count: 3 } }) };
      return { ok: true, status: 200, json: async () => ({ ok: false, value: `Command ${cmd} not found` }) };
    });
    const bridge = await freshBridge();
    expect(await bridge.detectTransport()).toBe("serve");
    await expect(bridge.invoke("db_status", {})).resolves.toEqual({ card_count: 3 });
    await expect(bridge.invoke("price_history_for", { scryfallId: "x" })).rejects.toBe("Command price_history_for not found");
    expect(JSON.parse(calls[1][1])).toEqual({ cmd: "db_status", args: {} });
    // Every call carries the token in its header; a picture's address carries its own link's key only.
    for (const [, , headers] of calls) expect(headers["X-Tallowmere-Token"]).toBe(TOKEN);
    expect(bridge.convertFileSrc("/c/x.jpg")).toBe(`/asset?path=%2Fc%2Fx.jpg&key=${linkKey(TOKEN, "/asset", "/c/x.jpg")}`);
    expect(bridge.convertFileSrc("/c/x.jpg")).not.toContain(TOKEN);
  });

  it("keeps the address's token in the tab, and drops a token the program refuses", async () => {
    const storage = memoryStorage();
    const sent = [];
    let current = TOKEN;
    vi.stubGlobal("window", {});
    vi.stubGlobal("sessionStorage", storage);
    vi.stubGlobal("history", { state: null, replaceState: (s, t, url) => (location.href = "http://127.0.0.1:5" + url) });
    vi.stubGlobal("fetch", async (url, init) => {
      sent.push(init?.headers?.["X-Tallowmere-Token"]);
      if (init?.headers?.["X-Tallowmere-Token"] !== current) return { ok: false, status: 403, json: async () => ({}) };
      return { ok: true, status: 200, json: async () => ({ transport: "serve" }) };
    });
    // The first load: the token leaves the address and stays in the tab.
    vi.stubGlobal("location", { protocol: "http:", href: "http://127.0.0.1:5/decks?token=" + TOKEN });
    let bridge = await freshBridge();
    expect(await bridge.detectTransport()).toBe("serve");
    expect(location.href).toBe("http://127.0.0.1:5/decks");
    // A reload of the address without it.
    bridge = await freshBridge();
    expect(await bridge.detectTransport()).toBe("serve");
    expect(sent).toEqual([TOKEN, TOKEN]);
    // The program started again with a new token: the kept one is refused and forgotten.
    current = "9".repeat(64);
    bridge = await freshBridge();
    expect(await bridge.detectTransport()).toBeNull();
    expect(bridge.servedWithoutToken()).toBe(true);
    expect(storage.getItem("tallowmere.token")).toBeNull();
    // The new run's address brings its token.
    location.href = "http://127.0.0.1:5/?token=" + current;
    bridge = await freshBridge();
    expect(await bridge.detectTransport()).toBe("serve");
    expect(storage.getItem("tallowmere.token")).toBe(current);
  });

  it("reads a reply of megabytes whole, as the browser gathers it, and a short one as it comes", async () => {
    const entries = Array.from({ length: 20000 }, (_, id) => ({ id, card: { name: "Æther Vial", type_line: "Artifact — Ürzag 🐉" } }));
    const long = JSON.stringify({ ok: true, value: entries });
    vi.stubGlobal("window", {});
    vi.stubGlobal("location", { protocol: "http:", href: "http://127.0.0.1:5/collection" });
    vi.stubGlobal("fetch", async (url, init) => {
      if (url === "/ipc/hello") return { ok: true, json: async () => ({ transport: "serve" }) };
      const text = JSON.parse(init.body).cmd === "list_collection" ? long : JSON.stringify({ ok: true, value: 3 });
      const res = new Response(text, { status: 200, headers: { "Content-Type": "application/json" } });
      res.headers.set("Content-Length", String(new TextEncoder().encode(text).length));
      return res;
    });
    const bridge = await freshBridge();
    await bridge.detectTransport();
    expect(long.length).toBeGreaterThan(1 << 20); // beyond the size read whole
    await expect(bridge.invoke("list_collection", { filter: null })).resolves.toEqual(entries);
    await expect(bridge.invoke("collection_summary", {})).resolves.toBe(3);
  });

  it("counts every command but the reads as a write, from its call until its answer", async () => {
    const answers = [];
    vi.stubGlobal("window", {});
    vi.stubGlobal("location", { protocol: "http:", href: "http://127.0.0.1:5/collection" });
    vi.stubGlobal("fetch", (url) => {
      if (url === "/ipc/hello") return Promise.resolve({ ok: true, json: async () => ({ transport: "serve" }) });
      return new Promise((resolve) => answers.push(resolve));
    });
    const bridge = await freshBridge();
    await bridge.detectTransport();
    const answer = (body) => answers.shift()({ ok: true, status: 200, headers: new Headers(), json: async () => body });
    const start = bridge.writeMark();
    const read = bridge.invoke("list_collection", { filter: null });
    expect(bridge.writeMark()).toBe(start);
    answer({ ok: true, value: [] });
    await read;
    expect(bridge.writeMark()).toBe(start);
    const write = bridge.invoke("update_collection_item", { item: { id: 1, quantity: 2 } });
    expect(bridge.writeMark()).toBeNull();
    answer({ ok: false, value: "not found: item 1" });
    await expect(write).rejects.toBe("not found: item 1");
    const after = bridge.writeMark();
    expect(after).not.toBeNull();
    expect(after).not.toBe(start);
    bridge.invoke("plugin:dialog|save", { options: {} });
    expect(bridge.writeMark()).toBe(after);
  });

  it("reads a list in a worker: its leading entries first, then the whole list in parts", async () => {
    const entries = Array.from({ length: 4500 }, (_, id) => ({ id, card: { name: `Card, "${id}" ]}` } }));
    const text = JSON.stringify({ ok: true, value: entries });
    // The reply's body arrives in pieces of 64 KiB.
    const bytes = new TextEncoder().encode(text);
    const body = () =>
      new ReadableStream({
        start(controller) {
          for (let at = 0; at < bytes.length; at += 65536) controller.enqueue(bytes.slice(at, at + 65536));
          controller.close();
        },
      });
    const replies = {
      list_collection: () => new Response(body(), { status: 200 }),
      trade_binder: () => new Response('{"ok":false,"value":"database is locked"}', { status: 200 }),
      collection_summary: () => new Response("<html>", { status: 502 }),
    };
    vi.stubGlobal("window", {});
    vi.stubGlobal("location", { protocol: "http:", href: "http://127.0.0.1:5/collection" });
    vi.stubGlobal("fetch", async (url, init) =>
      url === "/ipc/hello" ? { ok: true, json: async () => ({ transport: "serve" }) } : replies[JSON.parse(init.body).cmd](),
    );
    // A worker that runs listWorker.js in this process, its messages going through a task each way.
    const posted = [];
    class InProcessWorker {
      constructor() {
        this.scope = { postMessage: (data) => setTimeout(() => this.onmessage?.({ data })) };
        posted.push(this);
        this.ready = (async () => {
          vi.stubGlobal("self", this.scope);
          vi.resetModules();
          await import("./listWorker.js");
        })();
      }
      postMessage(data) {
        this.ready.then(() => this.scope.onmessage({ data }));
      }
    }
    vi.stubGlobal("Worker", InProcessWorker);
    const bridge = await freshBridge();
    await bridge.detectTransport();
    const leading = [];
    const whole = await bridge.invokeList("list_collection", { filter: null }, (got) => leading.push(got));
    expect(whole).toEqual(entries);
    expect(leading).toEqual([entries.slice(0, 200)]);
    await expect(bridge.invokeList("trade_binder", {})).rejects.toBe("database is locked");
    await expect(bridge.invokeList("collection_summary", {})).rejects.toBe("bridge error: HTTP 502");
    expect(posted).toHaveLength(1);
  });

  it("finds no bridge in a plain browser page", async () => {
    vi.stubGlobal("window", {});
    vi.stubGlobal("location", { protocol: "http:", href: "http://127.0.0.1:5/" });
    vi.stubGlobal("fetch", async () => ({ ok: false, status: 404, json: async () => ({}) }));
    const bridge = await freshBridge();
    expect(await bridge.detectTransport()).toBeNull();
    expect(bridge.isDesktopShell()).toBe(false);
    await expect(bridge.invoke("db_status")).rejects.toMatch(/desktop shell/);
  });
});
