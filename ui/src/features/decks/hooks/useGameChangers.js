// The high-impact card names, asked of the core at most once per run and
// shared by every editor: callers of the same moment share one request, and a
// failure gives an empty set and lets the next editor ask again.
import { useEffect, useState } from "react";
import { gameChangerNames } from "../commands.js";

let pending = null;
let known = null;

function load() {
  if (known) return Promise.resolve(known);
  if (!pending) {
    pending = gameChangerNames().then(
      (names) => {
        known = new Set(names.map((n) => n.toLowerCase()));
        return known;
      },
      () => {
        pending = null;
        return new Set();
      },
    );
  }
  return pending;
}

const EMPTY = new Set();

export function useGameChangers(game) {
  const [names, setNames] = useState(() => (game === "mtg" && known ? known : EMPTY));
  useEffect(() => {
    if (game !== "mtg") {
      setNames(EMPTY);
      return undefined;
    }
    let live = true;
    load().then((set) => live && setNames(set));
    return () => {
      live = false;
    };
  }, [game]);
  return names;
}
