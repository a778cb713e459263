import { describe, it, expect, beforeEach, vi } from "vitest";
import {
  confirmScan, deckPictureCards, flipCoin, iceServers, isActive, keptDeck, lastReadText, NO_PENDING, parseSignal, peerCard,
  printingsPerCard, readPrefs, rollDie, startingLifeFor, STUN_SERVER, statusView, videoRequests, writePref,
} from "./remotePlay.js";

describe("remote play: status, formats and remembered choices", () => {
  it("labels every status, idle before the first one", () => {
    const cases = [
      [null, "default", "Not connected", false],
      ["idle", "default", "Not connected", false],
      ["listening", "warn", "Waiting for a player…", true],
      ["connecting", "warn", "Connecting…", true],
      ["connected", "good", "Connected", true],
      ["disconnected", "bad", "Disconnected", false],
    ];
    for (const [status, tone, label, active] of cases) {
      expect(statusView(status)).toEqual({ tone, label });
      expect(isActive(status)).toBe(active);
    }
    expect([startingLifeFor("commander"), startingLifeFor("brawl"), startingLifeFor("standard"), startingLifeFor("modern")]).toEqual([40, 30, 20, 40]);
  });

  // The web view's storage, as a plain map.
  const stored = new Map();
  beforeEach(() => {
    stored.clear();
    vi.stubGlobal("localStorage", {
      getItem: (k) => (stored.has(k) ? stored.get(k) : null),
      setItem: (k, v) => stored.set(k, String(v)),
    });
  });
  it("reads back only choices it knows, and drops a deck the list does not hold", () => {
    expect(readPrefs()).toEqual({ player: "Player", deckId: null, mode: "internet", format: "commander" });
    writePref("player", "Ann <b>");
    writePref("deck", 7);
    writePref("mode", "lan");
    writePref("format", "brawl");
    expect(readPrefs()).toEqual({ player: "Ann <b>", deckId: 7, mode: "lan", format: "brawl" });
    for (const [deck, mode, format] of [["0", "tcp", "vintage"], ["-3", "", ""], ["2.5", "LAN", "Commander"], ["", "x", "y"]]) {
      stored.set("tm_netplay_deck", deck);
      stored.set("tm_netplay_mode", mode);
      stored.set("tm_play_format", format);
      expect(readPrefs()).toMatchObject({ deckId: null, mode: "internet", format: "commander" });
    }
    writePref("deck", null);
    expect(stored.get("tm_netplay_deck")).toBe("");
    expect(keptDeck(7, [{ id: 3 }, { id: 7 }])).toBe(7);
    expect(keptDeck(7, [{ id: 3 }])).toBeNull(); // another game's deck
    expect(keptDeck(null, [{ id: 3 }])).toBeNull();
  });

  it("rolls every face and flips both sides", () => {
    expect(rollDie(6, () => 0)).toBe("rolled a d6: 1");
    expect(rollDie(6, () => 0.9999)).toBe("rolled a d6: 6");
    expect(rollDie(20, () => 0.5)).toBe("rolled a d20: 11");
    expect([flipCoin(() => 0.49), flipCoin(() => 0.5)]).toEqual(["flipped heads", "flipped tails"]);
  });
});

describe("remote play: the other player's cards", () => {
  const UUID = "10000000-0000-4000-a000-000000000001";
  it("lets only an id of the catalogue's shape reach the picture lookup", () => {
    const cases = [
      [UUID, UUID],
      ["pokemon:base1-4", "pokemon:base1-4"],
      ["../../../home/user/.ssh/id_rsa", ""],
      ["..", ""],
      ["pokemon:../x", ""],
      ["yugioh:a/b", ""],
      ["lorcana:a\\b", ""],
      ["http://evil.example/x.jpg", ""],
      [42, ""],
      [null, ""],
    ];
    for (const [id, shown] of cases) expect(peerCard({ id, name: "Bolt", tapped: false, face_down: false, counters: 0 }).id).toBe(shown);
  });

  it("shows a face-down card as nothing but a card back, and odd values as defaults", () => {
    expect(peerCard({ id: UUID, name: "Secret", tapped: true, face_down: true, counters: 2 })).toEqual({
      id: "", name: "Face-down card", faceDown: true, tapped: true, counters: 2, title: "Face-down card (tapped)",
    });
    expect(peerCard({ id: UUID, name: { html: "<img>" }, tapped: "yes", counters: 1.5 })).toMatchObject({ name: "", tapped: false, counters: 0 });
    expect(peerCard(null)).toMatchObject({ id: "", name: "", tapped: false });
  });
});

describe("remote play: camera auto-add", () => {
  const frame = (name, tapped = false) => ({ matches: name ? [{ name, scryfall_id: name }] : [], tapped });
  function run(frames, lastAdded = "") {
    let pending = NO_PENDING;
    const added = [];
    for (const f of frames) {
      const step = confirmScan(pending, lastAdded, f);
      pending = step.pending;
      if (step.add) {
        lastAdded = step.add.card.name;
        added.push(step.add.tapped ? `${lastAdded} (tapped)` : lastAdded);
      }
    }
    return { added, pending };
  }

  it("adds a card after two frames in a row, once, and again after another card", () => {
    expect(run([frame("Bolt"), frame("Bolt"), frame("Bolt"), frame("Bolt"), frame("Bolt")]).added).toEqual(["Bolt"]);
    expect(run([frame("Bolt"), frame("Bolt"), frame("Opt"), frame("Opt"), frame("Bolt"), frame("Bolt")]).added).toEqual(["Bolt", "Opt", "Bolt"]);
    // A first match that changes restarts the count at 1.
    expect(run([frame("Bolt"), frame("Opt")]).pending).toEqual({ name: "Opt", count: 1 });
    expect(run([frame("Bolt"), frame(null), frame("Bolt")]).added).toEqual([]);
    expect(run([frame("Bolt", true), frame("Bolt", true)]).added).toEqual(["Bolt (tapped)"]);
    // The last added card held up again adds nothing and resets the count.
    expect(run([frame("Bolt"), frame("Bolt")], "Bolt")).toEqual({ added: [], pending: NO_PENDING });
  });

  it("says what the last frame read", () => {
    const cases = [
      [{ text: "Lightning Bolt", confidence: 91.6, matches: [{}] }, "Last read: “Lightning Bolt” · 92% conf · 1 match"],
      [{ text: "Lightnin", confidence: 60, matches: [] }, "Last read: “Lightnin” · 60% conf · 0 matches — text read but no card matched (is this game's database synced?)"],
      [{ text: "", confidence: 0, matches: [], diag: { skipped: "contrast" } }, "Last read: — frame too flat to hold a card (dark room, or nothing in the guide)"],
      [{ text: "", confidence: 0, matches: [], diag: { skipped: "sharpness" } }, "Last read: — frame too blurry or empty to read"],
      [{ text: "", confidence: 0, matches: [] }, "Last read: — · 0 matches"],
    ];
    for (const [last, text] of cases) expect(lastReadText(last)).toBe(text);
  });

  it("fingerprints each deck card once, with its printings grouped by oracle id", () => {
    const bolt = { scryfall_id: "b1", oracle_id: "o-bolt", name: "Bolt" };
    const opt = { scryfall_id: "o1", oracle_id: "o-opt", name: "Opt" };
    const cards = deckPictureCards([{ card: bolt }, { card: bolt }, { card: { name: "no id" } }, { card: opt }, {}]);
    expect(cards).toEqual([bolt, opt]);
    const variants = [
      { oracle_id: "o-bolt", scryfall_id: "b1" },
      { oracle_id: "o-other", scryfall_id: "x" },
      { oracle_id: "o-bolt", scryfall_id: "b2" },
    ];
    expect(printingsPerCard(cards, variants)).toEqual([["b1", "b2"], ["o1"]]);
    expect(printingsPerCard(cards, [])).toEqual([["b1"], ["o1"]]);
  });
});

describe("table camera: signals and servers", () => {
  const sdp = (type) => ({ type, sdp: "v=0\r\n" });
  it("keeps only well-formed signals of the four kinds", () => {
    const kept = [
      [{ kind: "offer", sdp: sdp("offer") }],
      [{ kind: "answer", sdp: sdp("answer") }],
      [{ kind: "ice", candidate: { candidate: "candidate:1 1 udp 1 127.0.0.1 5000 typ host", sdpMid: "0" } }],
      [{ kind: "renegotiate" }],
    ];
    for (const [value] of kept) expect(parseSignal(JSON.stringify(value))).toEqual(value);
    const dropped = [
      "",
      "   ",
      "not json",
      "{\"kind\":",
      "null",
      "[]",
      "42",
      JSON.stringify({ kind: "hangup" }),
      JSON.stringify({ kind: "offer" }),
      JSON.stringify({ kind: "offer", sdp: sdp("answer") }),
      JSON.stringify({ kind: "answer", sdp: { type: "answer" } }),
      JSON.stringify({ kind: "ice" }),
      JSON.stringify({ kind: "ice", candidate: "text" }),
      undefined,
      { kind: "renegotiate" },
    ];
    for (const payload of dropped) expect(parseSignal(payload)).toBeNull();
  });

  it("uses the STUN server, and the TURN server only with an address", () => {
    expect(iceServers({})).toEqual([{ urls: STUN_SERVER }]);
    expect(iceServers({ turn_url: "   ", turn_username: "u", turn_credential: "c" })).toEqual([{ urls: STUN_SERVER }]);
    expect(iceServers({ turn_url: " turn:127.0.0.1:3478 ", turn_username: "u", turn_credential: "c" })).toEqual([
      { urls: STUN_SERVER },
      { urls: "turn:127.0.0.1:3478", username: "u", credential: "c" },
    ]);
    expect(iceServers({ turn_url: "turn:t", turn_username: null, turn_credential: "" })[1]).toEqual({ urls: "turn:t" });
    expect(iceServers({ stun_url: " stun:127.0.0.1:9 " })).toEqual([{ urls: "stun:127.0.0.1:9" }]);
    expect(iceServers({ stun_url: "  " })).toEqual([{ urls: STUN_SERVER }]);
  });

  it("asks for the camera from full HD down, bound to the chosen device", () => {
    expect(videoRequests("")).toEqual([
      { width: { exact: 1920 }, height: { exact: 1080 } },
      { width: { ideal: 1920 }, height: { ideal: 1080 } },
      { width: { exact: 1280 }, height: { exact: 720 } },
      true,
    ]);
    const bound = videoRequests("cam2");
    expect(bound.every((r) => r.deviceId?.exact === "cam2")).toBe(true);
  });
});
