// @ts-check
// The one seam between the interface and the core. Two transports share one
// contract: invoke(name, args) resolves with the command's reply or rejects
// with the core's error text; listen(event, handler) resolves with a stop
// function once events can arrive.
//
//  - "window": the desktop window injects window.__TALLOWMERE__ and a WebKit
//    message handler; replies and events come back through two globals.
//  - "serve": the loopback server of the program answers /ipc/hello on the
//    page's own origin; calls are POSTs and events a server-sent stream.
//    Every call carries the run's token in a header. The token comes with the
//    page's first address (?token=), leaves the address bar, and is kept in
//    this tab's session storage (so a reload finds it), never in a cookie:
//    another program on this host could have the browser send a cookie. What
//    the browser loads by itself (the event stream, pictures, downloads)
//    carries a key for that one link instead (linkKey.js).
//
// Outside both there is no bridge at all and isDesktopShell() is false.
import { linkKey } from "./linkKey.js";
import { errorText, replyValue } from "./reply.js";

export { errorText };

/** @typedef {"window" | "serve"} TransportName */
/** @typedef {{ event: string, payload: any }} BridgeEvent */
/** @typedef {(event: BridgeEvent) => void} EventHandler */

/** @type {TransportName | null} fixed by detectTransport() */
let transport = null;
/** @type {Promise<TransportName | null> | null} */
let detecting = null;
/** @type {{ files?: string, uploadLimits?: Record<string, number | null> }} the loopback server's hello */
let hello = {};
/** @type {string | null} the run's token over the loopback face */
let token = null;
// Whether the program's loopback server refused the page for want of this run's token.
let refusedToken = false;
const TOKEN_KEY = "tallowmere.token";

/** @type {Map<string, Set<EventHandler>>} event name -> its handlers */
const handlers = new Map();
let nextId = 1;
/** @type {Map<number, { resolve: (value: any) => void, reject: (text: string) => void }>} window transport: calls in flight */
const pending = new Map();
/** @type {EventSource | null} */
let eventSource = null;
/** @type {Promise<void> | null} */
let eventSourceReady = null;

/** @param {TallowmereEventMessage | null | undefined} message */
function dispatchEvent(message) {
  if (!message || typeof message.event !== "string") return;
  const set = handlers.get(message.event);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler({ event: message.event, payload: message.payload });
    } catch (err) {
      console.error(err);
    }
  }
}

function installWindowReceivers() {
  window.__tallowmereReceive = (reply) => {
    const entry = reply && pending.get(reply.id);
    if (!entry) return;
    pending.delete(reply.id);
    if (reply.ok) entry.resolve(reply.value ?? null);
    else entry.reject(errorText(reply.value));
  };
  window.__tallowmereEvent = dispatchEvent;
}

// The token of the page's address (a new run's, which replaces any kept one), else the one this tab kept.
function readToken() {
  let fromAddress = null;
  try {
    fromAddress = new URL(location.href).searchParams.get("token");
  } catch {
    /* no address to read */
  }
  try {
    if (fromAddress) sessionStorage.setItem(TOKEN_KEY, fromAddress);
    return fromAddress ?? sessionStorage.getItem(TOKEN_KEY);
  } catch {
    return fromAddress; // storage switched off: the token lasts as long as the page
  }
}

function forgetToken() {
  token = null;
  try {
    sessionStorage.removeItem(TOKEN_KEY);
  } catch {
    /* nothing kept */
  }
}

/** @returns {Record<string, string>} */
function tokenHeader() {
  return token ? { "X-Tallowmere-Token": token } : {};
}

async function probeServe() {
  if (typeof location === "undefined" || location.protocol !== "http:") return false;
  token = readToken();
  try {
    const res = await fetch("/ipc/hello", { cache: "no-store", headers: tokenHeader() });
    if (res.status === 403) {
      // The program, but another run's token or none: the page says where the right address is.
      refusedToken = true;
      forgetToken();
      return false;
    }
    if (!res.ok) return false;
    const body = await res.json();
    if (!body || body.transport !== "serve") return false;
    hello = body;
    return true;
  } catch {
    return false;
  }
}

// Settles once; every page waits for it before the first call.
/** @returns {Promise<TransportName | null>} */
export function detectTransport() {
  if (detecting) return detecting;
  detecting = (async () => {
    if (typeof window === "undefined") return null;
    const injected = window.__TALLOWMERE__;
    if (injected && injected.transport === "window" && window.webkit?.messageHandlers?.tallowmere) {
      installWindowReceivers();
      transport = "window";
    } else if (!injected && (await probeServe())) {
      transport = "serve";
      dropTokenFromAddress();
    }
    return transport;
  })();
  return detecting;
}

// The first page load of the loopback server carries ?token=; the page keeps
// it, so the secret need not stay in the address bar (or the browser's history).
function dropTokenFromAddress() {
  try {
    const url = new URL(location.href);
    if (!url.searchParams.has("token")) return;
    url.searchParams.delete("token");
    history.replaceState(history.state, "", url.pathname + url.search + url.hash);
  } catch {
    /* the address stays as it is */
  }
}

export function isDesktopShell() {
  return transport !== null;
}

export function currentTransport() {
  return transport;
}

// Whether this page came from the program's loopback server without this run's token (an address of
// an earlier run, or one typed without it): the page then names the address to open.
export function servedWithoutToken() {
  return transport === null && refusedToken;
}

/** @returns {Record<string, string>} the headers that admit a call to the loopback server */
export function callHeaders() {
  return tokenHeader();
}

/**
 * The address of something the browser loads by itself from the loopback server, with that link's key.
 * @param {"/ipc/events" | "/asset" | "/ipc/download"} route
 * @param {string} [path] the picture's or download's path
 */
export function linkAddress(route, path) {
  const query = path === undefined ? "" : `path=${encodeURIComponent(path)}&`;
  return `${route}?${query}key=${token ? linkKey(token, route, path ?? "") : ""}`;
}

// Whether files are chosen and saved through the browser (its file chooser and downloads): the
// loopback face without dialogs of its own. The window, and the loopback face under the scripted
// test shell, answer the file dialogs themselves.
export function filesThroughBrowser() {
  return transport === "serve" && hello.files === "browser";
}

// The most bytes the command `job` takes in a file from the browser (null: no cap of its own);
// undefined for a command that takes none.
/** @param {string} job */
export function uploadLimit(job) {
  return hello.uploadLimits?.[job];
}

// Replies longer than this (a collector's whole listing runs to megabytes) are read as a blob.
const LARGE_REPLY_BYTES = 1 << 20;

// The parsed body of a loopback reply. A large one is gathered by the browser itself, outside the
// page's thread, and decoded and parsed in one go: read as it arrives, the page's thread takes it
// piece by piece, decoding each piece on its way in (several times as long for a listing of
// 20,000 entries). The program writes every reply in ASCII (each character beyond it as a \u
// escape), so the decoded text stays one byte a character.
/** @param {Response} res */
async function readReply(res) {
  if (Number(res.headers?.get("Content-Length")) > LARGE_REPLY_BYTES) return JSON.parse(await (await res.blob()).text());
  return res.json();
}

/**
 * Calls one command (or a "plugin:" shell operation) with its arguments.
 * Resolves with the reply; rejects with the core's error text.
 * @param {string} cmd
 * @param {Record<string, unknown>} [args]
 * @returns {Promise<any>}
 */
export function invoke(cmd, args = {}) {
  return counted(cmd, () => send(cmd, args));
}

/**
 * @param {string} cmd
 * @param {Record<string, unknown>} args
 * @returns {Promise<any>}
 */
function send(cmd, args) {
  if (transport === "window") {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        const handler = /** @type {{ postMessage(message: string): void }} */ (window.webkit?.messageHandlers?.tallowmere);
        handler.postMessage(JSON.stringify({ id, cmd, args }));
      } catch (err) {
        pending.delete(id);
        reject(errorText(err));
      }
    });
  }
  if (transport === "serve") {
    return fetch("/ipc/invoke", {
      method: "POST",
      headers: { "Content-Type": "application/json", ...tokenHeader() },
      body: JSON.stringify({ cmd, args }),
    }).then(
      async (res) => {
        let body;
        try {
          body = await readReply(res);
        } catch {
          body = undefined;
        }
        return replyValue(res, body);
      },
      (err) => {
        throw errorText(err);
      },
    );
  }
  return Promise.reject("Tallowmere TCG runs inside its desktop shell.");
}

// Commands that write nothing to the database, exactly those the core marks so ("storesNothing" in its
// command manifest; cache_image stores only a picture file, which no reply lists). Every other command
// counts as a write from the moment it is sent until it has answered, whatever its answer (a failed
// import may have stored part of its rows).
export const READS = new Set([
  "auto_sync_due", "cache_image", "cloud_client_config", "cloud_session_get", "collection_insights", "collection_pnl",
  "collection_summary", "compare_decks", "dashboard_summary", "db_status", "deck_buildability",
  "deck_printing_variants", "export_deck_code", "find_by_set_number", "game_changer_names", "get_active_game",
  "get_card", "get_deck", "get_paths", "get_printings", "get_setting", "list_collection", "list_deck_categories",
  "list_deck_tags", "list_deck_versions", "list_decks", "list_rarities", "list_sealed_items", "list_sets",
  "list_supported_games", "list_wishlist", "match_wishlist_haves", "missing_cards", "netplay_default_relay",
  "netplay_status", "owned_oracle_quantities", "play_stats", "portfolio_value_history", "price_coverage",
  "price_history_for", "random_card", "related_cards", "scan_match", "search_cards", "search_sealed_products",
  "set_completion", "sync_pending", "top_movers", "trade_binder", "wishlist_alert_count", "wishlist_summary",
]);
let writes = 0; // writes sent and writes answered, counted together
let writesOpen = 0; // writes sent and not yet answered

/**
 * @param {string} cmd
 * @param {() => Promise<any>} call
 */
function counted(cmd, call) {
  if (READS.has(cmd) || cmd.startsWith("plugin:")) return call();
  writes++;
  writesOpen++;
  const answered = () => {
    writes++;
    writesOpen--;
  };
  const promise = call();
  promise.then(answered, answered);
  return promise;
}

/**
 * Names the stored data's state as far as this page knows it: the mark changes whenever a command
 * that may write is sent or answers through this bridge, and is null while one is open. Data read
 * between two equal marks (neither null) is still what is stored, unless something outside this page
 * wrote meanwhile (another browser tab, the command line).
 * @returns {number | null}
 */
export function writeMark() {
  return writesOpen > 0 ? null : writes;
}

// The long lists of the loopback face are read by a worker of their own (listWorker.js); it is
// started at the first such call and lives as long as the page. "broken" when it could not start:
// lists are then read like every other reply.
/** @type {Worker | "broken" | null} */
let listWorker = null;
/**
 * @typedef {object} ListCall
 * @property {string} cmd
 * @property {Record<string, unknown>} args
 * @property {((entries: any[]) => void) | undefined} onLeading
 * @property {boolean} leading  its leading entries have been given
 * @property {any[][]} parts
 * @property {(value: any) => void} resolve
 * @property {(text: string) => void} reject
 */
/** @type {Map<number, ListCall>} */
const listCalls = new Map();
// How many entries come first (a screen of the largest list view with room to scroll), and in what
// parts the rest comes: each part is one task of the page's thread.
const LEADING_ENTRIES = 200;
const PART_ENTRIES = 2000;

function startListWorker() {
  try {
    const worker = new Worker(new URL("./listWorker.js", import.meta.url), { type: "module" });
    worker.onmessage = ({ data }) => {
      const call = listCalls.get(data.id);
      if (!call) return;
      if (data.kind === "leading") {
        call.leading = true;
        call.onLeading?.(data.entries);
      } else if (data.kind === "list") {
        // After leading entries, the parts wait until the page has drawn them: two frames, as the
        // ready mark waits (shell/ready.js); at most 500 ms, for a page that draws no frames while
        // it is hidden.
        let sent = false;
        const send = () => {
          if (sent) return;
          sent = true;
          worker.postMessage({ id: data.id, send: true });
        };
        if (call.leading && typeof requestAnimationFrame === "function") {
          requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(send)));
          setTimeout(send, 500);
        } else send();
      } else if (data.kind === "part") call.parts.push(data.entries);
      else {
        listCalls.delete(data.id);
        if (data.kind === "failed") call.reject(data.text);
        else call.resolve("value" in data ? data.value : call.parts.flat());
      }
    };
    // A worker that cannot start (or dies) leaves its calls to the page's thread.
    worker.onerror = () => {
      listWorker = "broken";
      for (const call of listCalls.values()) send(call.cmd, call.args).then(call.resolve, call.reject);
      listCalls.clear();
    };
    return worker;
  } catch {
    return "broken";
  }
}

/**
 * Calls a command whose reply is a list, as invoke() does. Over the loopback face the reply is read
 * off the page's thread, and `onLeading` is given the list's first entries as soon as they have
 * arrived, before the whole list (never for a short list, a failure, or in the window, where the
 * reply comes whole).
 * @param {string} cmd
 * @param {Record<string, unknown>} args
 * @param {(entries: any[]) => void} [onLeading]
 * @returns {Promise<any>}
 */
export function invokeList(cmd, args, onLeading) {
  if (transport !== "serve" || typeof Worker === "undefined") return invoke(cmd, args);
  listWorker ??= startListWorker();
  const worker = listWorker;
  if (worker === "broken") return invoke(cmd, args);
  return counted(
    cmd,
    () =>
      new Promise((resolve, reject) => {
        const id = nextId++;
        listCalls.set(id, { cmd, args, onLeading, leading: false, parts: [], resolve, reject });
        worker.postMessage({ id, cmd, args, leading: LEADING_ENTRIES, part: PART_ENTRIES, headers: tokenHeader() });
      }),
  );
}

function openEventStream() {
  if (eventSourceReady) return eventSourceReady;
  eventSourceReady = new Promise((resolve) => {
    eventSource = new EventSource(linkAddress("/ipc/events"));
    eventSource.onmessage = (e) => {
      try {
        dispatchEvent(JSON.parse(e.data));
      } catch {
        /* a malformed frame is skipped */
      }
    };
    // Resolve on open; on a first failure resolve as well so a page is never
    // stuck waiting (EventSource reconnects by itself).
    eventSource.onopen = () => resolve();
    eventSource.onerror = () => resolve();
  });
  return eventSourceReady;
}

/**
 * Delivers the named event to `handler` until the returned stop function runs.
 * @param {string} event
 * @param {EventHandler} handler
 * @returns {Promise<() => void>}
 */
export async function listen(event, handler) {
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  set.add(handler);
  if (transport === "serve") await openEventStream();
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    const current = handlers.get(event);
    if (!current) return;
    current.delete(handler);
    if (current.size === 0) handlers.delete(event);
  };
}

/** @param {string} path a local file inside the asset folders */
export function convertFileSrc(path) {
  if (transport === "serve") return linkAddress("/asset", path);
  return "tallowmere-asset://localhost/" + encodeURIComponent(path);
}
