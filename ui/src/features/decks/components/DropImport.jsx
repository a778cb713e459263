// @ts-check
// The window-wide drop target: a deck list or deck-site link dropped from
// outside the page opens an import dialog; a .csv file goes into the
// collection. Drags that start inside the page are left alone.
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { Modal } from "../../../components/ui.jsx";
import { count, counted } from "../../../lib/format.js";
import { errorToast, showToast } from "../../../overlays/host.js";
import { importCollectionCsvText, importCollectionList } from "../../collection/commands.js";
import { fetchDeckFromUrl, importDeck } from "../commands.js";
import { serviceFailureLine } from "../../../bridge/serviceFailure.js";
import { deckNameOfFile, isCsvName, isDeckLink, nonBlankLines } from "../dropImport.js";
import { chosenFormat, useActiveFormats } from "../hooks/useActiveFormats.js";
import FormatSelect from "./FormatSelect.jsx";
import { announceDataChanged } from "../../../lib/dataChanged.js";

const offers = (e) => {
  const types = Array.from(e.dataTransfer?.types ?? []);
  return types.includes("Files") || types.includes("text/plain") || types.includes("text/uri-list");
};

export default function DropImport() {
  const [depth, setDepth] = useState(0);
  const [dropped, setDropped] = useState(null); // {text, name, format}
  const inside = useRef(false);

  useEffect(() => {
    const start = () => (inside.current = true);
    const end = () => (inside.current = false);
    const enter = (e) => {
      if (inside.current || !offers(e)) return;
      e.preventDefault();
      setDepth((d) => d + 1);
    };
    const over = (e) => {
      if (inside.current || !offers(e)) return;
      e.preventDefault();
    };
    const leave = (e) => {
      if (inside.current || !offers(e)) return;
      setDepth((d) => Math.max(0, d - 1));
    };
    const drop = async (e) => {
      if (inside.current) {
        inside.current = false;
        return;
      }
      if (!offers(e)) return;
      e.preventDefault();
      setDepth(0);
      try {
        await receive(e.dataTransfer);
      } catch (err) {
        errorToast(err);
      }
    };
    const receive = async (data) => {
      const file = data.files?.[0];
      if (file) {
        const text = await file.text();
        if (isCsvName(file.name)) {
          const r = await importCollectionCsvText(text);
          showToast(`Imported ${count(r.imported)} of ${counted(r.total_rows, "card")} into your collection`);
          announceDataChanged();
          return;
        }
        if (text.trim() === "") {
          showToast("That file was empty.", "error");
          return;
        }
        setDropped({ text, name: deckNameOfFile(file.name), format: null });
        return;
      }
      const text = data.getData("text/plain") || data.getData("text/uri-list");
      if (!text || text.trim() === "") return;
      if (isDeckLink(text)) {
        showToast("Fetching deck…", "info");
        let deck;
        try {
          deck = await fetchDeckFromUrl(text.trim());
        } catch (err) {
          errorToast(serviceFailureLine("the deck site", err));
          return;
        }
        setDropped({ text: deck.list, name: deck.name, format: deck.format });
        return;
      }
      setDropped({ text, name: null, format: null });
    };
    const listeners = { dragstart: start, dragend: end, dragenter: enter, dragover: over, dragleave: leave, drop };
    for (const [type, listener] of Object.entries(listeners)) document.addEventListener(type, listener);
    return () => {
      for (const [type, listener] of Object.entries(listeners)) document.removeEventListener(type, listener);
    };
  }, []);

  return (
    <>
      {depth > 0 && (
        <div className="pointer-events-none fixed inset-3 z-[80] flex flex-col items-center justify-center rounded-2xl border-4 border-dashed border-[var(--accent)] bg-black/60 text-center" data-testid="drop-overlay">
          <div className="text-5xl">⬇</div>
          <div className="font-display text-3xl">Drop to import</div>
          <div className="text-sm text-muted">a decklist, an Archidekt or Moxfield deck link, or a .txt / .csv file</div>
        </div>
      )}
      {dropped && <DroppedListDialog key={dropped.text} dropped={dropped} onClose={() => setDropped(null)} />}
    </>
  );
}

function DroppedListDialog({ dropped, onClose }) {
  const navigate = useNavigate();
  const formats = useActiveFormats();
  const [target, setTarget] = useState("deck");
  const [name, setName] = useState(dropped.name || "Imported deck");
  const [format, setFormat] = useState(dropped.format || "");
  const [text, setText] = useState(dropped.text);
  const [busy, setBusy] = useState(false);
  const [unmatched, setUnmatched] = useState(null);
  const [made, setMade] = useState(null); // the deck this text already became
  const selected = chosenFormat(format, formats);
  const edit = (set) => (value) => {
    set(value);
    setMade(null);
    setUnmatched(null);
  };

  const run = async () => {
    setBusy(true);
    try {
      if (target === "deck") {
        const r = await importDeck(name.trim() || "Imported deck", selected, text);
        showToast(`Imported ${counted(r.imported, "card")} into a new deck`);
        announceDataChanged();
        if (r.unmatched.length === 0) {
          onClose();
          navigate(`/decks/${r.deck_id}`);
          return;
        }
        setMade(r.deck_id);
        setUnmatched(r.unmatched);
      } else {
        const r = await importCollectionList(text);
        showToast(`Added ${counted(r.imported, "card")} to your collection`);
        announceDataChanged();
        if (r.unmatched.length === 0) {
          onClose();
          return;
        }
        setMade("collection");
        setUnmatched(r.unmatched);
      }
    } catch (err) {
      errorToast(err);
    } finally {
      setBusy(false);
    }
  };

  const lines = nonBlankLines(text);
  return (
    <Modal open onClose={onClose} title="Import dropped list" wide>
      <div className="space-y-3 text-sm" data-testid="drop-dialog">
        <p>Dropped {counted(lines, "line")}. Choose where it goes, then import.</p>
        <div className="flex gap-4">
          <label className="flex items-center gap-1.5"><input type="radio" checked={target === "deck"} onChange={() => edit(setTarget)("deck")} /> New deck</label>
          <label className="flex items-center gap-1.5"><input type="radio" checked={target === "collection"} onChange={() => edit(setTarget)("collection")} /> Add to collection</label>
        </div>
        {target === "deck" && (
          <div className="flex gap-2">
            <input className="input" aria-label="Deck name" value={name} onChange={(e) => edit(setName)(e.target.value)} />
            <FormatSelect value={selected} formats={formats} onChange={edit(setFormat)} />
          </div>
        )}
        <textarea className="input min-h-[220px] font-mono text-xs" aria-label="Dropped list" value={text} onChange={(e) => edit(setText)(e.target.value)} />
        {unmatched && unmatched.length > 0 && (
          <div className="text-amber-300" data-testid="drop-unmatched">
            <div>{counted(unmatched.length, "name")} didn't match your synced cards:</div>
            <div>{unmatched.join(", ")}</div>
          </div>
        )}
        <div className="flex justify-end gap-2">
          <button className="btn-ghost" onClick={onClose}>Cancel</button>
          {made !== null && target === "deck" ? (
            <button className="btn-primary" onClick={() => { onClose(); navigate(`/decks/${made}`); }}>Open deck</button>
          ) : (
            <button className="btn-primary" disabled={busy || text.trim() === "" || made !== null} onClick={run}>
              {busy ? "Importing…" : target === "deck" ? "Create deck" : "Add to collection"}
            </button>
          )}
        </div>
      </div>
    </Modal>
  );
}
