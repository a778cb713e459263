import { useCallback, useEffect, useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import { searchCards } from "../commands.js";
import { buildSearchRequest } from "../search.js";

const DELAY_MS = 200;

// The Cards page's search: its inputs, the shown page of results and the
// state of the request. Any change of an input searches again from the first
// page after a pause in typing; only the newest request's answer is shown, and
// a failure keeps the old results. `q` (the address's search text) replaces
// the text whenever it is present.
export function useCardSearch(q) {
  const [text, setText] = useState(q ?? "");
  const [colors, setColors] = useState([]);
  const [rarity, setRarity] = useState("");
  const [setCode, setSetCode] = useState("");
  const [format, setFormat] = useState("");
  const [sort, setSort] = useState("name");
  const [answer, setAnswer] = useState(null); // {cards, total, offset} of the shown page
  const request = useCommand(searchCards, { quiet: true, latestOnly: true });

  useEffect(() => {
    if (q !== null) setText(q);
  }, [q]);

  const goTo = useCallback(
    async (offset) => {
      const outcome = await request.run(buildSearchRequest({ text, colors, rarity, setCode, format, sort, offset }));
      if (outcome.ok) setAnswer({ cards: outcome.value?.cards ?? [], total: outcome.value?.total ?? 0, offset });
    },
    [request.run, text, colors, rarity, setCode, format, sort],
  );

  useEffect(() => {
    const timer = setTimeout(() => goTo(0), DELAY_MS);
    return () => clearTimeout(timer);
  }, [goTo]);

  return {
    text, setText, colors, setColors, rarity, setRarity, setCode, setSetCode, format, setFormat, sort, setSort,
    answer,
    cards: answer?.cards ?? [],
    total: answer?.total ?? 0,
    offset: answer?.offset ?? 0,
    loading: request.loading,
    error: request.error,
    // false until the first search has answered or failed: the page shows its
    // loading state, not an empty result
    settled: answer !== null || request.error !== null,
    goTo,
  };
}
