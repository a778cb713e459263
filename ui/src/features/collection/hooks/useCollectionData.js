import { useCallback, useEffect, useRef, useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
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

// The page's data for a filter text: loaded 200 ms after the page opens and
// after the last change of the filter; `reload()` loads at once. `version`
// grows with every successful load. Only the newest load's answer counts.
export function useCollectionData(filter) {
  const { run: runLoad } = useCommand(loadCollection, { quiet: true, latestOnly: true });
  const [data, setData] = useState(EMPTY);
  const [version, setVersion] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState(null);
  const filterRef = useRef(filter);
  filterRef.current = filter;

  const reload = useCallback(async () => {
    setLoading(true);
    const outcome = await runLoad(filterRef.current);
    if (outcome.ok) {
      setData(outcome.value);
      setError(null);
      setVersion((v) => v + 1);
      setLoading(false);
    } else if (outcome.error) {
      setError(outcome.error);
      setLoading(false);
    }
  }, [runLoad]);

  useEffect(() => {
    const timer = setTimeout(reload, DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [filter, reload]);

  return { ...data, version, loading, error, setError, reload };
}
