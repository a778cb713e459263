// The active game's formats for the deck dialogs: the starting list until the
// core lists the supported games; a failure keeps the starting list.
import { useEffect, useState } from "react";
import { listSupportedGames } from "../../core/commands.js";
import { applySupportedGames, getActiveFormats } from "../../../lib/games.js";
import { ignoreFailure } from "../../../lib/ignoreFailure.js";

export function useActiveFormats() {
  const [formats, setFormats] = useState(getActiveFormats);
  useEffect(() => {
    let live = true;
    ignoreFailure(listSupportedGames().then(
      (games) => {
        applySupportedGames(games);
        if (live) setFormats(getActiveFormats());
      },
    ), "the formats of the stored games stay");
    return () => {
      live = false;
    };
  }, []);
  return formats;
}

export const capitalise = (text) => (text ? String(text)[0].toUpperCase() + String(text).slice(1) : "");

// The format the user picked, else the first choice, else "casual".
export const chosenFormat = (picked, formats) => picked || formats[0] || "casual";
