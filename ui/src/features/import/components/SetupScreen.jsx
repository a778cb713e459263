// @ts-check
import { useState } from "react";
import { serviceFailure } from "../../../bridge/serviceFailure.js";
import { useCommand } from "../../../bridge/useCommand.js";
import { ErrorBanner } from "../../../components/ui.jsx";
import { usePageReady } from "../../../shell/ready.js";
import { syncScryfall, syncGame } from "../commands.js";
import { useSyncProgress } from "../hooks/useSyncProgress.js";
import SyncProgressBar from "./SyncProgressBar.jsx";

const DATASETS = [
  ["default_cards", "Default cards — every English printing (largest, most complete)"],
  ["oracle_cards", "Oracle cards — one per unique card (smaller, faster)"],
];

// What a first sync reaches, named in its failure.
const SERVICES = { mtg: "Scryfall", lorcana: "Lorcast", pokemon: "the Pokémon TCG data set", yugioh: "YGOPRODeck" };

const CREDITS = {
  mtg: "Card data from Scryfall; Magic: The Gathering is © Wizards of the Coast.",
  lorcana: "Card data from Lorcast; Disney Lorcana is © Disney and Ravensburger.",
  pokemon: "Card data from the Pokémon TCG data set; Pokémon is © Nintendo, Creatures and GAME FREAK.",
  yugioh: "Card data from YGOPRODeck; Yu-Gi-Oh! is © Konami.",
};

export default function SetupScreen({ game, gameLabel, onDone }) {
  const [dataset, setDataset] = useState("default_cards");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState(null);
  const isMagic = game === "mtg";
  const { progress, reset } = useSyncProgress();
  // The failure shows in the screen's own red box.
  const sync = useCommand(() => (isMagic ? syncScryfall(dataset) : syncGame(game)), { quiet: true });
  usePageReady("setup", true);

  const start = async () => {
    setRunning(true);
    setError(null);
    reset();
    const outcome = await sync.run();
    if (outcome.ok) await onDone();
    else if (outcome.error) setError(serviceFailure(SERVICES[game] ?? "the card service", outcome.error));
    setRunning(false);
  };

  return (
    <div className="flex flex-1 items-center justify-center overflow-y-auto p-6">
      <div className="panel w-full max-w-xl p-8" data-testid="setup">
        <h1 className="font-display text-3xl tracking-wide">{isMagic ? "Welcome to Tallowmere TCG" : `Set up ${gameLabel}`}</h1>
        <p className="mt-3 text-sm text-muted">
          Your local {gameLabel} database is empty. Sync {gameLabel} card data to get started. This runs once and works fully offline afterward.
        </p>
        {isMagic && (
          <label className="mt-5 block text-sm">
            <span className="text-muted">Dataset</span>
            <select className="input mt-1" value={dataset} disabled={running} onChange={(e) => setDataset(e.target.value)}>
              {DATASETS.map(([value, label]) => (
                <option key={value} value={value}>{label}</option>
              ))}
            </select>
          </label>
        )}
        {!running && (
          <button className="btn-primary mt-6" onClick={start}>Sync {gameLabel} database</button>
        )}
        {running && <SyncProgressBar progress={progress} testId="setup-progress" />}
        {error && !running && <ErrorBanner className="mt-4" error={error.text} detail={error.detail} onRetry={start} />}
        <p className="mt-8 text-xs text-faint">
          {CREDITS[game] ?? "Card data belongs to its respective rights holders."} Downloaded on demand; nothing is bundled with the app.
        </p>
      </div>
    </div>
  );
}
