import { useEffect, useState } from "react";
import { useCommandValue } from "../../../bridge/useCommand.js";
import { collectionPnl, collectionSummary, listCollection, missingCards } from "../commands.js";

const DEBOUNCE_MS = 200;

// The four loads of the page, together: all four answers replace the data,
// any failure keeps the old data and gives its text.
async function loadCollection(filter) {
  const [items, summary, missing, pnl] = await Promise.all([
    listCollection(filter === "" ? null : filter),
    collectionSummary(),
    missingCards(),
    collectionPnl(),
  ]);
  return { items, summary, missing, pnl };
}

const EMPTY = { items: [], summary: null, missing: [], pnl: null };

// The page's data for a filter text, loaded 200 ms after the page opens and
// after the last change of the filter; `reload()` loads at once. Only the
// newest load's answer counts.
export function useCollectionData(filter) {
  const [sent, setSent] = useState(null); // null: the first load has not started
  useEffect(() => {
    const timer = setTimeout(() => setSent(filter), DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [filter]);
  const data = useCommandValue(loadCollection, sent === null ? null : [sent], { initial: EMPTY, keep: true, quiet: true });
  return { ...(data.value ?? EMPTY), loading: sent === null || data.loading, error: data.error, reload: data.reload };
}
