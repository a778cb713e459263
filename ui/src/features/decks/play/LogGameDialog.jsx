// @ts-check
import { useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import { Modal } from "../../../components/ui.jsx";
import { showToast } from "../../../overlays/host.js";
import { logGame } from "../commands.js";
import ChoiceButtons from "./ChoiceButtons.jsx";
import { newGame } from "./playView.js";

const RESULTS = ["win", "loss", "draw"];
const POD_SIZES = [1, 2, 3, 4, 5, 6];

// A free-text field that may stay empty.
function OptionalField({ label, children }) {
  return (
    <label className="flex flex-col gap-1.5">
      <span className="text-muted">
        {label} <span className="text-faint">(optional)</span>
      </span>
      {children}
    </label>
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
          <ChoiceButtons label="Result" options={RESULTS} value={result} onChoose={setResult} />
        </div>
        <div className="flex flex-col gap-1.5">
          <span className="text-muted">Pod size</span>
          <ChoiceButtons label="Pod size" options={POD_SIZES} value={podSize} onChoose={setPodSize} />
        </div>
        <OptionalField label="Opponents">
          <input className="input" value={opponents} placeholder="e.g. Alex, Sam, Jordan" onChange={(e) => setOpponents(e.target.value)} />
        </OptionalField>
        <OptionalField label="Notes">
          <textarea className="input min-h-[72px]" value={notes} placeholder="How did it play out?" onChange={(e) => setNotes(e.target.value)} />
        </OptionalField>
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
