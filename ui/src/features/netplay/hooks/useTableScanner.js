// @ts-check
import { useCallback, useEffect, useRef, useState } from "react";
import { readStoredGame } from "../../../lib/games.js";
import { useCardScanner } from "../../scanner/useCardScanner.js";
import { netplayScanMatch } from "../commands.js";
import { confirmScan, NO_PENDING } from "../remotePlay.js";

const activeGame = () => document.documentElement.dataset.game || readStoredGame();

/**
 * The camera scanner of a connected table: it reads the own camera's picture while auto-add is on and
 * hands `onAdd` a card once two frames in a row agree on it, never the card it added last (a new
 * connection forgets that one). `showDiag` asks the scanner for its pictures.
 * @param {{ connected: boolean, video: HTMLVideoElement | HTMLCanvasElement | null, hashIndex: any[],
 *   onAdd: (card: any, tapped: boolean) => void }} options
 */
export function useTableScanner({ connected, video, hashIndex, onAdd }) {
  const [autoAdd, setAutoAdd] = useState(true);
  const [showDiag, setShowDiag] = useState(false);
  const [scan, setScan] = useState({ result: null, error: null });
  const [pending, setPending] = useState(NO_PENDING);
  const pendingRef = useRef(NO_PENDING);
  const lastAdded = useRef("");
  const add = useRef(onAdd);
  add.current = onAdd;

  useEffect(() => {
    if (connected) lastAdded.current = "";
  }, [connected]);

  const onScan = useCallback((result) => {
    setScan({ result, error: null });
    const step = confirmScan(pendingRef.current, lastAdded.current, result);
    pendingRef.current = step.pending;
    setPending(step.pending);
    if (step.add) {
      lastAdded.current = step.add.card.name;
      add.current(step.add.card, step.add.tapped);
    }
  }, []);

  const scanning = connected && Boolean(video) && autoAdd;
  useCardScanner(video, {
    active: scanning,
    detectTap: true,
    match: (text, limit) => netplayScanMatch(text, limit),
    game: activeGame(),
    withCrop: showDiag,
    wholeCard: true,
    hashIndex,
    onResult: onScan,
    onError: (text) => setScan((s) => ({ ...s, error: text })),
  });

  return { autoAdd, setAutoAdd, showDiag, setShowDiag, scan, pending, scanning };
}
