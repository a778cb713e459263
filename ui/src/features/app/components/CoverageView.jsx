// @ts-check
import { useEffect, useState } from "react";
import { priceCoverage } from "../../import/commands.js";
import { Spinner } from "../../../components/ui.jsx";
import { count, counted, date } from "../../../lib/format.js";
import { coverageBars, coverageName } from "../settingsView.js";

// How much of each game's catalogue has a price, read once when shown.
export default function CoverageView() {
  const [records, setRecords] = useState(null);
  const [error, setError] = useState(null);
  const [open, setOpen] = useState(null);

  useEffect(() => {
    let live = true;
    priceCoverage().then(
      (list) => live && setRecords(list ?? []),
      (err) => live && setError(String(err)),
    );
    return () => {
      live = false;
    };
  }, []);

  if (error) return <p className="mt-3 text-sm text-amber-400">Couldn't measure price coverage: {error}</p>;
  if (!records) return <div className="mt-3"><Spinner label="Measuring price coverage…" /></div>;
  if (records.length === 0) return <p className="mt-3 text-sm text-muted">No card data synced yet, so there's nothing to price.</p>;

  return (
    <div className="mt-3 flex flex-col gap-4" data-testid="coverage">
      {records.map((r) => {
        const bars = coverageBars(r);
        const details = open === r.game;
        return (
          <div key={r.game}>
            <div className="flex justify-between text-sm">
              <span className="font-medium">{coverageName(r.game)}</span>
              <span className="text-muted">{bars.share}</span>
            </div>
            <div className="mt-1 flex h-2 overflow-hidden rounded-full bg-raised">
              <div className="h-full bg-ember" style={{ width: `${bars.solid}%` }} />
              <div className="h-full bg-ember/35" style={{ width: `${bars.faded}%` }} title="Estimated from another printing of the same card" />
            </div>
            <div className="mt-1 flex flex-wrap gap-x-3 text-xs text-muted">
              <span>{count(r.priced)} real</span>
              {r.recoverable_by_fallback > 0 && (
                <span title="No price for this exact printing, so the cheapest priced printing of the same card is shown instead. Fetching TCGplayer prices replaces most of these with real ones.">
                  {count(r.recoverable_by_fallback)} estimated
                </span>
              )}
              {bars.unpriced > 0 && (
                <span title="No price anywhere for this card — usually a digital-only printing, which has no paper market at all.">
                  {count(bars.unpriced)} unpriced
                </span>
              )}
            </div>
            <div className="mt-0.5 flex justify-between text-xs text-faint">
              <span>
                {counted(r.printings, "printing")}
                {r.captured_at ? ` · updated ${date(r.captured_at)}` : ""}
              </span>
              {r.worst_sets?.length > 0 && (
                <button className="text-ember hover:underline" onClick={() => setOpen(details ? null : r.game)}>
                  {details ? "hide" : "what's missing?"}
                </button>
              )}
            </div>
            {details && (
              <div className="mt-2 rounded-lg border border-line bg-raised/50 p-3 text-xs">
                <p className="text-muted">
                  Sets contributing most of the gap. Digital-only sets have no paper price at all, so a low number here is often correct rather
                  than a fault.
                </p>
                <ul className="mt-2 space-y-0.5">
                  {r.worst_sets.map((s) => (
                    <li key={s.set_code} className="flex justify-between">
                      <span>{s.set_code} · {s.set_name}</span>
                      <span>{count(s.unpriced)}</span>
                    </li>
                  ))}
                </ul>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
