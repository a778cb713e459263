import { Modal, StatTile } from "../../../components/ui.jsx";
import { count, counted, plural } from "../../../lib/format.js";

export default function CsvResultModal({ result, onClose }) {
  const unmatched = result?.unmatched ?? [];
  const skipped = result?.skipped_zero_quantity ?? 0;
  return (
    <Modal open={!!result} onClose={onClose} title="CSV import complete">
      {result && (
        <div data-testid="csv-result">
          <div className="grid grid-cols-3 gap-3">
            <StatTile label="Imported" value={count(result.imported)} accent />
            <StatTile label="Rows read" value={count(result.total_rows)} />
            <StatTile label="Unmatched" value={count(unmatched.length)} />
          </div>
          {skipped > 0 && (
            <p className="mt-3 text-sm text-muted">
              {counted(skipped, "row")} with quantity 0 (not owned) {plural(skipped, "was", "were")} skipped.
            </p>
          )}
          {unmatched.length > 0 && (
            <div className="mt-4">
              <div className="mb-1 text-sm">Could not match these names to your card database:</div>
              <div className="selectable max-h-40 overflow-y-auto rounded-lg border border-red-500/40 bg-red-500/10 p-2 text-sm text-red-300">
                {unmatched.join(", ")}
              </div>
              <p className="mt-2 text-xs text-faint">
                Unmatched cards are usually name spelling differences or cards not present in a synced set. Re-sync or check the names.
              </p>
            </div>
          )}
          <div className="mt-4 flex justify-end">
            <button className="btn-primary" onClick={onClose}>Done</button>
          </div>
        </div>
      )}
    </Modal>
  );
}
