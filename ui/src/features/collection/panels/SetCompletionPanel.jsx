// @ts-check
import { useState } from "react";
import { useCommandValue } from "../../../bridge/useCommand.js";
import { setCompletion } from "../commands.js";
import { count, money } from "../../../lib/format.js";
import { Panel, ProgressBar, Spinner } from "../../../components/ui.jsx";
import { completion, visibleSets } from "./panelMath.js";

// How much of each set the collection holds. Loaded when shown.
export default function SetCompletionPanel() {
  const sets = useCommandValue(setCompletion, [], { quiet: true });
  const [filter, setFilter] = useState("");
  const [sort, setSort] = useState("complete");
  const controls = (
    <div className="flex items-center gap-2">
      <input
        className="input h-8 w-44 py-0 text-sm"
        placeholder="Filter sets…"
        aria-label="Filter sets"
        value={filter}
        onChange={(e) => setFilter(e.target.value)}
      />
      <select className="input h-8 w-auto py-0 text-sm" aria-label="Sort sets" value={sort} onChange={(e) => setSort(e.target.value)}>
        <option value="complete">% complete</option>
        <option value="owned">Most owned</option>
        <option value="newest">Newest</option>
      </select>
    </div>
  );
  let body;
  if (sets.error) body = <p className="text-sm text-red-400" role="alert">{sets.error}</p>;
  else if (!sets.value) body = <Spinner label="Calculating set completion…" />;
  else {
    const rows = visibleSets(sets.value, filter, sort);
    body =
      rows.length === 0 ? (
        <p className="text-sm text-muted">No sets match — add cards to your collection to track set completion.</p>
      ) : (
        <ul className="max-h-[520px] space-y-2.5 overflow-y-auto pr-1" data-testid="set-completion">
          {rows.map((r) => {
            const { fraction, percent } = completion(r);
            const done = percent >= 100;
            return (
              <li key={r.code} className="text-sm">
                <div className="flex items-baseline gap-2">
                  <span className="w-14 shrink-0 font-mono text-xs uppercase text-faint">{r.code}</span>
                  <span className="min-w-0 flex-1 truncate">{r.name}</span>
                  <span className="text-xs text-muted">
                    {count(r.owned)}/{count(r.total)} · {money(r.value_owned)}
                  </span>
                  <span className={`w-11 text-right font-medium ${done ? "text-green-400" : ""}`}>{percent}%</span>
                </div>
                <ProgressBar
                  percent={Math.min(1, fraction) * 100}
                  label={`${r.name}: ${percent}% complete`}
                  className="mt-1 h-1.5"
                  fillClassName={done ? "bg-green-500" : "bg-ember"}
                />
              </li>
            );
          })}
        </ul>
      );
  }
  return (
    <Panel title="Set Completion" action={controls}>
      {body}
    </Panel>
  );
}
