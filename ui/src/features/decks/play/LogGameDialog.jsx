import { useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import { Modal } from "../../../components/ui.jsx";
import { showToast } from "../../../overlays/host.js";
import { logGame } from "../commands.js";
import { newGame } from "./playView.js";

const RESULTS = ["win", "loss", "draw"];
const POD_SIZES = [1, 2, 3, 4, 5, 6];

function Choice({ options, value, onChange, label }) {
  return (
    <div className="flex flex-wrap gap-1.5" role="group" aria-label={label}>
      {options.map((o) => (
        <button
          key={o}
          type="button"
          aria-pressed={o === value}
          className={`rounded-md border px-3 py-1.5 text-sm capitalize ${o === value ? "border-ember bg-ember/15 text-ink" : "border-line text-muted hover:bg-hover"}`}
          onClick={() => onChange(o)}
        >
          {o}
        </button>
      ))}
    </div>
  );
}

// The "Log a game" dialog. It stays open when the core refuses the game.
export default function LogGameDialog({ decks, onClose, onLogged }) {
  const [deckId, setDeckId] = useState(decks[0]?.id ?? null);
  const [result, setResult] = useState("win");
  const [podSize, setPodSize] = useState(4);
  const [opponents, setOpponents] = useState("");
  const [notes, setNotes] = useState("");
  const save = useCommand(logGame);

  const submit = async () => {
    const outcome = await save.run(newGame({ deckId, result, podSize, opponents, notes }));
    if (!outcome.ok) return;
    showToast("Game logged");
    setOpponents("");
    setNotes("");
    onClose();
    onLogged();
  };

  return (
    <Modal open onClose={onClose} title="Log a game">
      <div className="flex flex-col gap-4 text-sm">
        <label className="flex flex-col gap-1.5">
          <span className="text-muted">Deck</span>
          <select className="input" value={deckId ?? ""} onChange={(e) => setDeckId(Number(e.target.value))}>
            {decks.map((d) => (
              <option key={d.id} value={d.id}>
                {d.name} ({d.format})
              </option>
            ))}
          </select>
        </label>
        <div className="flex flex-col gap-1.5">
          <span className="text-muted">Result</span>
          <Choice label="Result" options={RESULTS} value={result} onChange={setResult} />
        </div>
        <div className="flex flex-col gap-1.5">
          <span className="text-muted">Pod size</span>
          <Choice label="Pod size" options={POD_SIZES} value={podSize} onChange={setPodSize} />
        </div>
        <label className="flex flex-col gap-1.5">
          <span className="text-muted">
            Opponents <span className="text-faint">(optional)</span>
          </span>
          <input className="input" value={opponents} placeholder="e.g. Alex, Sam, Jordan" onChange={(e) => setOpponents(e.target.value)} />
        </label>
        <label className="flex flex-col gap-1.5">
          <span className="text-muted">
            Notes <span className="text-faint">(optional)</span>
          </span>
          <textarea className="input min-h-[72px]" value={notes} placeholder="How did it play out?" onChange={(e) => setNotes(e.target.value)} />
        </label>
        <div className="mt-1 flex justify-end gap-2">
          <button className="btn-ghost" onClick={onClose}>Cancel</button>
          <button className="btn-primary" disabled={save.loading || deckId === null} onClick={submit}>
            {save.loading ? "Saving…" : "Log game"}
          </button>
        </div>
      </div>
    </Modal>
  );
}
