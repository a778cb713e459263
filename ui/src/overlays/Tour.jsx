import { useRef, useState } from "react";
import { useDialogFocus } from "../components/ui.jsx";
import { readStored, writeStored } from "../lib/storage.js";
import { useShortcut } from "../shell/keyboard.js";

const STEPS = [
  ["Welcome to Tallowmere TCG", "Your local-first Magic collection, deck builder and price tracker. Everything is stored on this computer and works offline. Here's a 30-second tour."],
  ["Find cards fast", "The Cards page has a Scryfall-style search (t:instant cmc<=3 c:wu). Press “/” anywhere to jump to search, or Ctrl+K for the command palette. Toggle grid/list and save searches."],
  ["Build & analyze decks", "Drag card images between sections, group by type/color/etc, and right-click to switch art or set a commander. Use Analyze (mana base, combos, cuts), Playtest, Suggest, Compare, and Versions."],
  ["Track your collection", "Add cards (or Quick add by set+number, or Import CSV), then see value, Insights, Set completion, and mark spares for trade. Wishlist supports price-target alerts."],
  ["Make it yours", "In Settings you can switch the theme, choose your currency (USD/EUR/tix), enable auto-sync, and back up your data. Enjoy!"],
];

export default function Tour() {
  const [shown, setShown] = useState(() => readStored("tm_onboarded") !== "true");
  const [step, setStep] = useState(0);
  const end = () => {
    writeStored("tm_onboarded", "true");
    setShown(false);
  };
  // Escape is Skip: the tour is not shown again.
  useShortcut("close", end, shown);
  const panel = useRef(null);
  const next = useRef(null);
  const keepFocus = useDialogFocus(shown, panel, next);
  if (!shown) return null;
  const last = step === STEPS.length - 1;
  const [title, text] = STEPS[step];
  return (
    <div className="fixed inset-0 z-[80] flex items-center justify-center bg-black/60 p-4">
      <div ref={panel} role="dialog" aria-modal="true" aria-label="Tour" tabIndex={-1} className="panel pop-in w-full max-w-md p-6 outline-none" onKeyDown={keepFocus}>
        <div className="mb-4 flex gap-1.5">
          {STEPS.map((_, i) => (
            <span key={i} className={`h-1.5 w-6 rounded-full ${i === step ? "bg-ember" : "bg-line"}`} aria-hidden="true" />
          ))}
        </div>
        <h2 className="font-display text-2xl">{title}</h2>
        <p className="mt-2 text-sm leading-relaxed text-muted">{text}</p>
        <div className="mt-6 flex items-center justify-between">
          <button className="text-sm text-muted hover:text-ink" onClick={end}>Skip</button>
          <div className="flex gap-2">
            {step > 0 && <button className="btn-ghost" onClick={() => setStep(step - 1)}>Back</button>}
            <button ref={next} className="btn-primary" onClick={() => (last ? end() : setStep(step + 1))}>{last ? "Get started" : "Next"}</button>
          </div>
        </div>
      </div>
    </div>
  );
}
