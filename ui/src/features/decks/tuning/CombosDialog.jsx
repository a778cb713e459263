// @ts-check
import { useCommand, useCommandValue } from "../../../bridge/useCommand.js";
import { ErrorBanner, Modal, Spinner } from "../../../components/ui.jsx";
import { findDeckCombos } from "../commands.js";
import { comboPageUrl } from "./tuningText.js";
import { openLink } from "../../../overlays/openLink.js";

function ComboCard({ combo, onOpen }) {
  return (
    <article className="rounded-lg border border-line bg-raised/40 p-3" data-testid="combo">
      <div className="flex items-start justify-between gap-3">
        <div className="font-medium">{combo.cards.join(" + ")}</div>
        {combo.mana_needed && <div className="shrink-0 text-xs text-muted">{combo.mana_needed}</div>}
      </div>
      {combo.missing.length > 0 && <div className="mt-1 text-sm text-amber-300">Add: {combo.missing.join(", ")}</div>}
      {combo.produces.length > 0 && (
        <div className="mt-2 flex flex-wrap gap-1">
          {combo.produces.map((p, i) => (
            <span key={i} className="chip">{p}</span>
          ))}
        </div>
      )}
      {combo.description && <p className="mt-2 line-clamp-4 whitespace-pre-line text-xs text-muted">{combo.description}</p>}
      <button className="mt-2 text-xs text-ember hover:underline" onClick={() => onOpen(comboPageUrl(combo.id))}>
        View on Commander Spellbook →
      </button>
    </article>
  );
}

// "Combos": what Commander Spellbook finds in the deck, and what is one card away.
export default function CombosDialog({ deckId, onClose }) {
  const report = useCommandValue(findDeckCombos, [deckId], { quiet: true });
  const open = openLink;
  const value = report.value;
  return (
    <Modal open onClose={onClose} title="Combos" wide>
      {!value && !report.error && (
        <div className="flex justify-center py-10"><Spinner label="Checking Commander Spellbook…" /></div>
      )}
      {report.error && !value && (
        <ErrorBanner
          className="my-4"
          error="Couldn’t reach Commander Spellbook. Check your connection and try again."
          detail={report.error}
          onRetry={report.reload}
        />
      )}
      {value && (
        <div className="flex flex-col gap-5" data-testid="combos">
          <section>
            <h3 className="mb-2 font-display text-lg tracking-wide">In your deck ({value.included.length})</h3>
            {value.included.length === 0 ? (
              <p className="text-sm text-muted">No known combos found in this deck.</p>
            ) : (
              <div className="flex flex-col gap-2">
                {value.included.map((c, i) => <ComboCard key={`${c.id}-${i}`} combo={c} onOpen={open} />)}
              </div>
            )}
          </section>
          {value.almost.length > 0 && (
            <section>
              <h3 className="mb-2 font-display text-lg tracking-wide">One card away ({value.almost.length})</h3>
              <div className="flex flex-col gap-2">
                {value.almost.map((c, i) => <ComboCard key={`${c.id}-${i}`} combo={c} onOpen={open} />)}
              </div>
            </section>
          )}
          <p className="text-xs text-faint">Combo data from Commander Spellbook (Magic only).</p>
        </div>
      )}
    </Modal>
  );
}
