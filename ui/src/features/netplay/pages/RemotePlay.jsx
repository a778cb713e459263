// @ts-check
import { useCallback, useEffect, useRef, useState } from "react";
import { listen } from "../../../bridge/index.js";
import { useCommand } from "../../../bridge/useCommand.js";
import { Badge, Modal, Panel, Spinner } from "../../../components/ui.jsx";
import { emptyBoard, toPublicBoard, untapAll } from "../../../lib/boardState.js";
import { count, counted } from "../../../lib/format.js";
import { readStoredGame } from "../../../lib/games.js";
import { askConfirm, errorToast, showToast } from "../../../overlays/host.js";
import CardSearch from "../../catalog/components/CardSearch.jsx";
import { listDecks } from "../../decks/commands.js";
import { uidSource } from "../../decks/playtest/table.js";
import { LifeControl, useLife } from "../../decks/playtest/TableParts.jsx";
import { MIN_CONTRAST, MIN_SHARPNESS } from "../../scanner/text.js";
import { useCardScanner } from "../../scanner/useCardScanner.js";
import {
  netplayChat, netplayDisconnect, netplayHost, netplayHostRelay, netplayJoin, netplayJoinRelay, netplayScanMatch,
  netplaySendBoard, netplayStatus,
} from "../commands.js";
import {
  confirmingText, confirmScan, flipCoin, FORMATS, isActive, keptDeck, lastReadText, NO_PENDING, readPrefs, rollDie,
  startingLifeFor, statusView, writePref,
} from "../remotePlay.js";
import { OpponentPanel, OwnZones } from "../components/RemoteTable.jsx";
import TableCamera, { hasWebRtc, NO_WEBRTC } from "../components/TableCamera.jsx";
import { usePictureIndex } from "../hooks/usePictureIndex.js";
import { ignoreFailure } from "../../../lib/ignoreFailure.js";

const activeGame = () => document.documentElement.dataset.game || readStoredGame();

function Toggle({ options, value, onChange, label }) {
  return (
    <div className="flex flex-wrap gap-1" role="group" aria-label={label}>
      {options.map(([id, text]) => (
        <button
          key={id}
          aria-pressed={value === id}
          className={`${value === id ? "btn-primary" : "btn-ghost"} whitespace-nowrap`}
          onClick={() => onChange(id)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

function StatusBar({ status, onLeave }) {
  const view = statusView(status?.status);
  return (
    <div className="panel flex flex-wrap items-center gap-2 px-3 py-2" data-testid="netplay-status">
      <Badge tone={view.tone}>{view.label}</Badge>
      {status?.role && <span className="text-sm capitalize text-muted">{status.role}</span>}
      {status?.peer_name && (
        <span className="min-w-0 truncate text-sm">
          vs <span className="font-medium text-ember">{status.peer_name}</span>
          {status.peer_name === status.player && <span className="text-muted"> (the other player; you are {status.player} too)</span>}
          {status.peer_deck_name && <span className="text-muted"> · {status.peer_deck_name}</span>}
        </span>
      )}
      {status?.transport && <span className="text-[10px] uppercase tracking-[0.16em] text-faint">{status.transport}</span>}
      {isActive(status?.status) && (
        <button className="btn-ghost ml-auto" onClick={onLeave}>Leave</button>
      )}
    </div>
  );
}

function RoomCode({ status }) {
  const code = status.room_code;
  const direct = status.address && !status.address.includes("://") ? status.address : null;
  const copy = () =>
    navigator.clipboard.writeText(code).then(
      () => showToast("Room code copied"),
      (err) => errorToast(err),
    );
  return (
    <section className="panel flex flex-col items-center gap-2 p-5 text-center" data-testid="room-code">
      <div className="text-[11px] font-semibold uppercase tracking-[0.16em] text-muted">Room code</div>
      <div className="select-all font-mono text-4xl font-bold tracking-[0.3em] text-ember" data-testid="room-code-text">{code}</div>
      <button className="btn-ghost" onClick={copy}>Copy code</button>
      {direct && <div className="text-xs text-muted">or connect directly to <span className="font-mono">{direct}</span></div>}
      <Spinner label="Waiting for the other player…" />
      {direct && (
        <p className="max-w-md text-xs text-faint">
          If this computer runs a firewall (ufw, firewalld), allow incoming connections to Tallowmere on port{" "}
          {direct.split(":").pop()}, or the other player can't connect.
        </p>
      )}
    </section>
  );
}

// `tall`: beside the tables, as high as the window allows.
function SessionLog({ log, connected, tall, onSend }) {
  const [text, setText] = useState("");
  const list = useRef(null);
  // Only the list scrolls: the table around it stays where the player left it.
  useEffect(() => {
    if (list.current) list.current.scrollTop = list.current.scrollHeight;
  }, [log.length]);
  const send = () => {
    const trimmed = text.trim();
    setText("");
    if (trimmed) onSend(trimmed);
  };
  return (
    <Panel title="Session" bodyClassName="p-3" className={tall ? "xl:sticky xl:top-0" : ""}>
      <ul
        ref={list}
        className={`${tall ? "max-h-64 xl:h-[calc(100vh-15rem)] xl:max-h-none" : "max-h-64"} min-h-[6rem] space-y-1 overflow-y-auto text-sm`}
        data-testid="session-log"
      >
        {log.map((e, i) =>
          e.system ? (
            <li key={i} className="italic text-muted">{e.text}</li>
          ) : (
            // Own lines say "You": both players may go by the same name.
            <li key={i} className="select-text break-words" data-mine={e.mine ? "true" : undefined}>
              <span className={e.mine ? "font-medium text-muted" : "text-ember"}>{e.mine ? "You" : e.from}: </span>
              {e.text}
            </li>
          ),
        )}
      </ul>
      {connected && (
        <div className="mt-2 flex gap-2">
          <input
            className="input flex-1"
            aria-label="Message to your opponent"
            placeholder="Message your opponent…"
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => e.key === "Enter" && send()}
          />
          <button className="btn-ghost" onClick={send}>Send</button>
        </div>
      )}
    </Panel>
  );
}

function PictureIndexLine({ deckId, index }) {
  if (deckId == null) {
    return (
      <p className="text-xs text-muted">
        No deck selected — picture matching is off, so cards are being recognized by reading their names. Pick a deck above to turn it on.{" "}
        <span className="text-faint">(The deck list only shows decks for the game selected in the sidebar.)</span>
      </p>
    );
  }
  if (index.building) return <p className="text-xs text-muted">preparing card recognition… {index.done}/{index.total}</p>;
  if (!index.ready) return null;
  if (index.error) return <p className="text-xs text-amber-400">picture matching unavailable ({index.error}) — falling back to reading card names</p>;
  const missing = index.missing.length;
  return (
    <p className="text-xs text-muted" data-testid="picture-index">
      recognizing against {count(index.total - missing)} of {counted(index.total, "card")} in this deck
      {index.printings > index.total && ` (${index.printings} printings, so the copy you own is recognized whichever version it is)`}
      {missing > 0 && (
        <span className="text-amber-400" title={index.missing.join("\n")}> — {missing} have no image cached and won't be recognized (hover to list)</span>
      )}
    </p>
  );
}

const stripTone = (h) => (h >= 28 ? "text-green-400" : h >= 16 ? "text-amber-400" : "text-red-400");

function ScanDiagnostics({ diag }) {
  if (!diag) return <div className="text-xs text-faint">waiting…</div>;
  const stripHeight = Number(String(diag.bandPx ?? "0×0").split("×")[1]) || 0;
  const hash = diag.hash;
  const turn = hash && hash.orient !== 0 ? (Math.abs(hash.orient) === 180 ? "upside down" : "sideways") : null;
  return (
    <div className="flex flex-wrap gap-3 rounded-lg border border-line bg-raised/50 p-2 text-xs" data-testid="scan-diag">
      <div className="w-44 shrink-0">
        {diag.overview ? <img src={diag.overview} alt="" className="w-full rounded" /> : <span className="text-faint">waiting…</span>}
        <div className="mt-1 text-[10px]"><span className="text-green-400">card found</span> · <span className="text-amber-400">strip read</span></div>
      </div>
      {diag.hashCrop && (
        <div className="w-20 shrink-0">
          <img src={diag.hashCrop} alt="" className="w-full rounded" />
          <div className="mt-1 text-[10px] text-faint">what gets matched</div>
        </div>
      )}
      <div className="w-40 shrink-0">{diag.crop ? <img src={diag.crop} alt="" className="w-full rounded" /> : <span className="text-faint">waiting…</span>}</div>
      <div className="min-w-[12rem] flex-1 space-y-0.5">
        <div>contrast {diag.contrast} <span className="text-faint">(needs ≥{MIN_CONTRAST})</span> · sharpness {diag.sharpness} <span className="text-faint">(needs ≥{MIN_SHARPNESS})</span></div>
        <div>{diag.skipped ? <span className="text-amber-400">skipped: {diag.skipped}</span> : "reached the recognizer"}</div>
        <div>{diag.detected ? <span className="text-green-400">card located in frame</span> : <span className="text-amber-400">no card found — using the guide</span>}</div>
        {diag.cardPx && <div>card {diag.cardPx}px{diag.tilt != null && ` · tilt ${diag.tilt}°`}</div>}
        {hash && (
          <div>
            {hash.rejected ? (
              <>
                no picture match — closest “{hash.name}” at {hash.distance}/256, wins by {hash.margin}
                {turn && ` · card is ${turn} to the camera`}
                {hash.rejected === "distance" ? " (needs ≤88)" : " (needs ≥14)"}
              </>
            ) : (
              <>matched by picture · {hash.distance}/256 off{turn && ` · card is ${turn} to the camera`}</>
            )}
          </div>
        )}
        {diag.bandPx && (
          <div
            className={stripTone(stripHeight)}
            title="Height of the name strip before upscaling. Below ~16px there aren't enough pixels in the letters to recognise, however much we enlarge it — move the camera closer."
          >
            name strip {diag.bandPx}px <span className="text-faint">(wants ≥28 tall)</span>
          </div>
        )}
        {diag.wholeCard && <div>name strip missed — read the whole card</div>}
      </div>
    </div>
  );
}

// The remote play screen: set-up, hosting and joining, the session and its chat, the own table whose
// public side goes to the other player after every change, the other player's table, and the
// camera that adds the cards it recognises to the own battlefield.
export default function RemotePlay() {
  const prefs = useRef(readPrefs()).current;
  const [status, setStatus] = useState(null);
  const [player, setPlayer] = useState(prefs.player);
  const [deckId, setDeckId] = useState(prefs.deckId);
  const [mode, setMode] = useState(prefs.mode);
  const [format, setFormat] = useState(prefs.format);
  const [decks, setDecks] = useState([]);
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [autoAdd, setAutoAdd] = useState(true);
  const [showDiag, setShowDiag] = useState(false);
  const [adding, setAdding] = useState(false);
  const [localVideo, setLocalVideo] = useState(null);
  const [scan, setScan] = useState({ result: null, error: null });
  const lastAdded = useRef("");
  const [pending, setPending] = useState(NO_PENDING);
  const pendingRef = useRef(NO_PENDING);

  const startLife = startingLifeFor(format);
  const [board, setBoardState] = useState(emptyBoard);
  const life = useLife(startLife);
  const nextUid = useRef(uidSource());

  const leave = useCommand(netplayDisconnect);
  const chat = useCommand(netplayChat);
  const index = usePictureIndex(deckId);

  const connected = status?.status === "connected";
  const active = isActive(status?.status);

  useEffect(() => {
    let stop = null;
    let live = true;
    ignoreFailure(netplayStatus().then((s) => live && setStatus((old) => old ?? s)), "the status event brings it");
    listen("netplay://status", (e) => live && setStatus(e.payload)).then((f) => (live ? (stop = f) : f()));
    ignoreFailure(listDecks().then(
      (list) => {
        if (!live) return;
        setDecks(list);
        setDeckId((id) => {
          const kept = keptDeck(id, list);
          if (kept !== id) writePref("deck", kept);
          return kept;
        });
      },
    ), "the picker then offers no deck");
    return () => {
      live = false;
      stop?.();
    };
  }, []);

  const choose = (key, set) => (value) => {
    set(value);
    writePref(key, value);
  };

  // A new connection starts with an empty table at the format's life; leaving discards it.
  useEffect(() => {
    if (!connected) return;
    nextUid.current = uidSource();
    setBoardState(emptyBoard());
    life.setLife(startingLifeFor(format));
    lastAdded.current = "";
    // Only the change of connection resets the table, not a change of format while playing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [connected]);

  // The public side goes out after every change of the table or the life.
  useEffect(() => {
    if (connected) ignoreFailure(netplaySendBoard(toPublicBoard(board, life.life)), "the next change sends the whole table again");
  }, [connected, board, life.life]);

  const addCard = (card, tapped = false) => {
    const entry = { uid: nextUid.current(), id: card.scryfall_id, name: card.name, card, tapped, faceDown: false, counters: 0 };
    setBoardState((b) => ({ ...b, battlefield: [...b.battlefield, entry] }));
    showToast(`${card.name}${tapped ? " (tapped)" : ""} → battlefield`);
  };

  const onScan = useCallback((result) => {
    setScan({ result, error: null });
    const step = confirmScan(pendingRef.current, lastAdded.current, result);
    pendingRef.current = step.pending;
    setPending(step.pending);
    if (step.add) {
      lastAdded.current = step.add.card.name;
      addCard(step.add.card, step.add.tapped);
    }
    // addCard only uses refs and state setters.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const scanning = connected && Boolean(localVideo) && autoAdd;
  useCardScanner(localVideo, {
    active: scanning,
    detectTap: true,
    match: (text, limit) => netplayScanMatch(text, limit),
    game: activeGame(),
    withCrop: showDiag,
    wholeCard: true,
    hashIndex: index.entries,
    onResult: onScan,
    onError: (text) => setScan((s) => ({ ...s, error: text })),
  });

  const start = async (hostIt) => {
    setBusy(true);
    try {
      if (hostIt) {
        const info = mode === "lan" ? await netplayHost(player, deckId) : await netplayHostRelay(player, deckId);
        showToast(`Hosting — share code ${info.room_code}`);
      } else if (mode === "lan") {
        await netplayJoin(code, player, deckId);
      } else {
        await netplayJoinRelay(code, player, deckId);
      }
    } catch (err) {
      errorToast(err);
    } finally {
      setBusy(false);
    }
  };

  const roll = (result) => {
    showToast(result, "info");
    ignoreFailure(netplayChat(`🎲 ${result}`), "the toast has shown the result");
  };

  const clearBoard = async () => {
    const yes = await askConfirm({
      title: "Clear the board?",
      body: "This removes every card from your side and resets your life. Your opponent's board is untouched.",
      confirmLabel: "Clear board",
      danger: true,
    });
    if (!yes) return;
    setBoardState(emptyBoard());
    life.setLife(startLife);
  };

  const log = status?.log ?? [];
  const joinable = !busy && code.trim() !== "";
  const lan = mode === "lan";

  return (
    <div className="mx-auto flex max-w-7xl flex-col gap-3" data-testid="remote-play">
      <StatusBar status={status} onLeave={() => leave.run()} />

      {!active && (
        <div className="grid gap-3 lg:grid-cols-[minmax(0,5fr)_minmax(0,7fr)]">
          <section className="panel space-y-3 p-4" data-testid="netplay-setup">
            <label className="block text-sm">
              <span className="text-muted">Your name</span>
              <input className="input mt-1" value={player} onChange={(e) => choose("player", setPlayer)(e.target.value)} />
            </label>
            <label className="block text-sm" title="Shared with your opponent, and used to recognise the cards you hold up">
              <span className="text-muted">Your deck</span>
              <select
                className="input mt-1"
                value={deckId ?? ""}
                onChange={(e) => choose("deck", setDeckId)(e.target.value === "" ? null : Number(e.target.value))}
              >
                <option value="">No deck</option>
                {decks.map((d) => <option key={d.id} value={d.id}>{d.name}</option>)}
              </select>
            </label>
            <div className="text-sm">
              <div className="mb-1 text-muted">Connection</div>
              <Toggle label="Connection" options={[["lan", "Same network"], ["internet", "Internet"]]} value={mode} onChange={choose("mode", setMode)} />
            </div>
            <div className="text-sm">
              <div className="mb-1 text-muted">Format</div>
              <Toggle label="Format" options={FORMATS.map((f) => [f.id, f.label])} value={format} onChange={choose("format", setFormat)} />
            </div>
            <p className="text-xs text-faint">
              Play with your physical cards — turn on the camera once connected and cards you show are recognized onto the shared board.
              Both players should pick the same format.
            </p>
            {!hasWebRtc() && <p className="text-xs text-amber-400" role="note">Table camera: {NO_WEBRTC}</p>}
          </section>
          <div className="flex flex-col gap-3">
            <Panel title="Host a game">
              <p className="mb-3 text-sm text-muted">
                {lan
                  ? "Start a table and share the room code with the other player. They need to be on the same network (same Wi-Fi or router)."
                  : "Start a table and share the room code with anyone, anywhere — no setup needed."}
              </p>
              <button className="btn-primary" disabled={busy} onClick={() => start(true)}>Host game</button>
            </Panel>
            <Panel title="Join a game">
              <p className="mb-3 text-sm text-muted">Enter the room code the host gave you.</p>
              <div className="flex gap-2">
                <input
                  className="input flex-1 font-mono uppercase"
                  aria-label="Room code"
                  placeholder={lan ? "ABCDE-FGHJK" : "ABCDE"}
                  value={code}
                  onChange={(e) => setCode(e.target.value)}
                  onKeyDown={(e) => e.key === "Enter" && joinable && start(false)}
                />
                <button className="btn-primary" disabled={!joinable} onClick={() => start(false)}>Join game</button>
              </div>
            </Panel>
          </div>
        </div>
      )}

      {status?.status === "listening" && status.room_code && <RoomCode status={status} />}

      <div className={connected ? "grid items-start gap-3 xl:grid-cols-[minmax(0,1fr)_340px]" : "flex flex-col gap-3"}>
        <div className="flex min-w-0 flex-col gap-3">
          <TableCamera connected={connected} role={status?.role} onLocalVideo={setLocalVideo} />

          {connected && hasWebRtc() && (
            <section className="panel space-y-1.5 px-3 py-2 text-sm">
              <div className="flex flex-wrap items-center gap-3">
                <label className="flex items-center gap-1.5">
                  <input type="checkbox" checked={autoAdd} onChange={(e) => setAutoAdd(e.target.checked)} />
                  Auto-add cards from the camera to my battlefield <span className="text-faint">(a card turned sideways is added tapped)</span>
                </label>
                {scanning && (
                  <span className="chip">
                    <span className="h-2 w-2 animate-pulse rounded-full bg-green-400" /> scanning
                  </span>
                )}
                <label className="ml-auto flex items-center gap-1.5 text-muted">
                  <input type="checkbox" checked={showDiag} onChange={(e) => setShowDiag(e.target.checked)} /> Show what the scanner sees
                </label>
              </div>
              {scanning && (
                <>
                  <p className="text-xs" data-testid="scanner-status">
                    {scan.error
                      ? `Scanner engine error: ${scan.error}`
                      : pending.count > 0
                        ? confirmingText(pending)
                        : scan.result
                          ? lastReadText(scan.result)
                          : "Last read: — · 0 matches"}
                  </p>
                  <PictureIndexLine deckId={deckId} index={index} />
                  {showDiag && <ScanDiagnostics diag={scan.result?.diag} />}
                </>
              )}
            </section>
          )}

          {connected && (
            <div className="flex flex-col gap-3">
              <OpponentPanel name={status.peer_name} board={status.peer_board} />
              <section className="panel p-3" data-testid="own-panel">
                <div className="mb-2 flex flex-wrap items-center gap-1.5">
                  <span className="mr-1 font-display text-lg">You</span>
                  <LifeControl state={life} label="Your life total" />
                  <div className="ml-auto flex flex-wrap items-center gap-1.5">
                    <button className="btn-primary" onClick={() => setAdding(true)}>+ Add card</button>
                    <button className="btn-ghost" onClick={() => setBoardState(untapAll)}>↻ Untap all</button>
                    <button className="btn-ghost" onClick={() => roll(rollDie(6))}>d6</button>
                    <button className="btn-ghost" onClick={() => roll(rollDie(20))}>d20</button>
                    <button className="btn-ghost" onClick={() => roll(flipCoin())}>Coin</button>
                    <button className="btn-danger" onClick={clearBoard}>Clear board</button>
                  </div>
                </div>
                <OwnZones board={board} setBoard={setBoardState} showCommand={format === "commander" || board.command.length > 0} />
              </section>
            </div>
          )}

        </div>
        {(active || log.length > 0) && <SessionLog log={log} connected={connected} tall={connected} onSend={(text) => chat.run(text)} />}
      </div>

      <p className="text-xs text-faint">
        Remote play connects you over your own network or through the internet relay, and doesn't enforce game rules — you each
        move your own cards and settle rules between yourselves. Your hand and library stay on your machine; only their counts are
        shared.
      </p>

      <Modal open={adding} onClose={() => setAdding(false)} title="Add a card" wide>
        <p className="mb-3 text-sm text-muted">Pick a card to place it on your battlefield.</p>
        <CardSearch
          onPick={(card) => {
            setAdding(false);
            addCard(card);
          }}
        />
      </Modal>
    </div>
  );
}
