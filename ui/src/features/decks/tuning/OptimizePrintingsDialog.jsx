// @ts-check
import { useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import { Modal } from "../../../components/ui.jsx";
import { showToast } from "../../../overlays/host.js";
import { optimizeDeckPrintings } from "../commands.js";
import { CRITERIA, isPriceCriterion, printingExplanation, printingSwapText } from "./tuningText.js";

// "Optimize printings": every card re-printed by one criterion.
export default function OptimizePrintingsDialog({ deckId, onClose, reload }) {
  const [criterion, setCriterion] = useState("cheapest");
  const [limitToCollection, setLimitToCollection] = useState(false);
  const [skipUnpriced, setSkipUnpriced] = useState(true);
  const optimize = useCommand(optimizeDeckPrintings);
  const priced = isPriceCriterion(criterion);

  const run = async () => {
    const outcome = await optimize.run(deckId, criterion, limitToCollection, priced && skipUnpriced);
    if (!outcome.ok) return;
    showToast(printingSwapText(outcome.value));
    reload();
    onClose();
  };

  return (
    <Modal open onClose={onClose} title="Optimize printings">
      <div className="flex flex-col gap-4 text-sm">
        <label className="flex flex-col gap-1.5">
          <span className="text-muted">Preferred printing</span>
          <select className="input" value={criterion} onChange={(e) => setCriterion(e.target.value)}>
            {CRITERIA.map((c) => (
              <option key={c.value} value={c.value}>{c.label}</option>
            ))}
          </select>
        </label>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={limitToCollection} onChange={(e) => setLimitToCollection(e.target.checked)} />
          Limit to my collection
        </label>
        {priced && (
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={skipUnpriced} onChange={(e) => setSkipUnpriced(e.target.checked)} />
            Skip $0 / unpriced printings
          </label>
        )}
        <p className="text-muted" data-testid="printing-explanation">{printingExplanation(criterion, limitToCollection, skipUnpriced)}</p>
        <div className="flex justify-end gap-2">
          <button className="btn-ghost" disabled={optimize.loading} onClick={onClose}>Cancel</button>
          <button className="btn-primary" disabled={optimize.loading} onClick={run}>
            {optimize.loading ? "Optimizing…" : "Optimize printings"}
          </button>
        </div>
      </div>
    </Modal>
  );
}
