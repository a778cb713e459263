// @ts-check
import { useEffect, useRef, useState } from "react";
import { listen } from "../../../bridge/index.js";
import { useCommand } from "../../../bridge/useCommand.js";
import { Modal } from "../../../components/ui.jsx";
import { emptyBoard, toPublicBoard } from "../../../lib/boardState.js";
import { ignoreFailure } from "../../../lib/ignoreFailure.js";
import { askConfirm, errorToast, showToast } from "../../../overlays/host.js";
import CardSearch from "../../catalog/components/CardSearch.jsx";
import { listDecks } from "../../decks/commands.js";
import { uidSource } from "../../decks/playtest/table.js";
import { useLife } from "../../decks/playtest/TableParts.jsx";
import {
  netplayChat, netplayDisconnect, netplayHost, netplayHostRelay, netplayJoin, netplayJoinRelay, netplaySendBoard,
  netplayStatus,
} from "../commands.js";
import { isActive, keptDeck, readPrefs, startingLifeFor, writePref } from "../remotePlay.js";
import NetplaySetup from "../components/NetplaySetup.jsx";
import { OpponentPanel, OwnPanel } from "../components/RemoteTable.jsx";
import ScannerPanel from "../components/ScannerPanel.jsx";
import SessionLog from "../components/SessionLog.jsx";
import { RoomCode, StatusBar } from "../components/SessionStatus.jsx";
import TableCamera, { hasWebRtc } from "../components/TableCamera.jsx";
import { usePictureIndex } from "../hooks/usePictureIndex.js";
import { useTableScanner } from "../hooks/useTableScanner.js";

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
  const [adding, setAdding] = useState(false);
  const [localVideo, setLocalVideo] = useState(null);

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

  const scanner = useTableScanner({ connected, video: localVideo, hashIndex: index.entries, onAdd: addCard });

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

  return (
    <div className="mx-auto flex max-w-7xl flex-col gap-3" data-testid="remote-play">
      <StatusBar status={status} onLeave={() => leave.run()} />

      {!active && (
        <NetplaySetup
          player={player}
          onPlayer={choose("player", setPlayer)}
          deckId={deckId}
          onDeck={choose("deck", setDeckId)}
          decks={decks}
          mode={mode}
          onMode={choose("mode", setMode)}
          format={format}
          onFormat={choose("format", setFormat)}
          code={code}
          onCode={setCode}
          busy={busy}
          onHost={() => start(true)}
          onJoin={() => start(false)}
        />
      )}

      {status?.status === "listening" && status.room_code && <RoomCode status={status} />}

      <div className={connected ? "grid items-start gap-3 xl:grid-cols-[minmax(0,1fr)_340px]" : "flex flex-col gap-3"}>
        <div className="flex min-w-0 flex-col gap-3">
          <TableCamera connected={connected} role={status?.role} onLocalVideo={setLocalVideo} />

          {connected && hasWebRtc() && (
            <ScannerPanel scanner={scanner} deckId={deckId} index={index} />
          )}

          {connected && (
            <div className="flex flex-col gap-3">
              <OpponentPanel name={status.peer_name} board={status.peer_board} />
              <OwnPanel
                life={life}
                board={board}
                setBoard={setBoardState}
                showCommand={format === "commander" || board.command.length > 0}
                onAdd={() => setAdding(true)}
                onRoll={roll}
                onClear={clearBoard}
              />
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
