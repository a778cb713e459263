import { useCallback, useEffect, useRef, useState } from "react";
import { writeMark } from "../../../bridge/index.js";
import { useCommand } from "../../../bridge/useCommand.js";
import { collectionPnl, collectionSummary, listCollection, missingCards } from "../commands.js";

const DEBOUNCE_MS = 200;

// The page's data of the unfiltered listing as last loaded, with the write
// mark of the moment its load started (bridge, writeMark). It is shown at
// once when the page opens again while the mark is unchanged, that is while
// nothing has been written through the bridge since its load started; the
// page's loads then refresh it as usual.
let kept = null;

function keptData() {
  const mark = writeMark();
  return kept && mark !== null && kept.mark === mark ? kept.data : null;
}

// The four loads of the page, together: all four answers replace the data,
// any failure keeps the old data and gives its text. `onLeading` is given the
// page's data with the listing's leading entries in place of the whole
// listing, when they have come before the rest and the other three have
// answered. An unfiltered load is kept, whether or not its page is still
// shown.
async function loadCollection(filter, onLeading) {
  const mark = writeMark();
  let leading = null;
  let others = null;
  let whole = false;
  const early = () => {
    if (leading && others && !whole) onLeading({ items: leading, ...others });
  };
  const listing = listCollection(filter === "" ? null : filter, (entries) => {
    leading = entries;
    early();
  });
  listing.then(() => (whole = true), () => (whole = true));
  const rest = Promise.all([collectionSummary(), missingCards(), collectionPnl()]).then(([summary, missing, pnl]) => {
    others = { summary, missing, pnl };
    early();
    return others;
  });
  const [items, answers] = await Promise.all([listing, rest]);
  const data = { items, ...answers };
  if (filter === "" && mark !== null) kept = { mark, data };
  return data;
}

const EMPTY = { items: [], summary: null, missing: [], pnl: null };

// The page's data for a filter text, loaded 200 ms after the page opens and
// after the last change of the filter; `reload()` loads at once. Only the
// newest load's answer counts. `whole` is false while the listing shown is
// only its leading entries, the rest still arriving.
export function useCollectionData(filter) {
  const [sent, setSent] = useState(null); // null: the first load has not started
  useEffect(() => {
    const timer = setTimeout(() => setSent(filter), DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [filter]);

  // What is on screen: the data, the filter it was loaded for, and whether its listing is whole.
  const [shown, setShown] = useState(() => {
    const data = keptData();
    return data ? { data, filter: "", whole: true } : { data: EMPTY, filter: null, whole: true };
  });
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const [answered, setAnswered] = useState(undefined); // the filter of the last answer
  const { run, drop, loading, error } = useCommand(loadCollection, { quiet: true, latestOnly: true });
  const newest = useRef(0);

  const load = useCallback(async () => {
    if (sent === null) return;
    const id = ++newest.current;
    const before = shownRef.current;
    let early = false;
    const outcome = await run(sent, (data) => {
      // Leading entries never stand in for a whole listing of the same filter: a refresh keeps the
      // rows (and the scroll position) until its whole answer is in.
      const now = shownRef.current;
      if (newest.current !== id || (now.whole && now.filter === sent && now.data.items.length > 0)) return;
      early = true;
      setShown({ data, filter: sent, whole: false });
    });
    if (outcome.ok) {
      setShown({ data: outcome.value, filter: sent, whole: true });
    } else if (outcome.error && early) {
      setShown(before);
    }
    if (outcome.ok || outcome.error) setAnswered(sent);
  }, [sent, run]);

  useEffect(() => {
    drop();
    load();
  }, [load, drop]);

  return {
    ...shown.data,
    whole: shown.whole,
    loading: sent === null || loading || answered !== sent,
    error,
    reload: load,
  };
}
