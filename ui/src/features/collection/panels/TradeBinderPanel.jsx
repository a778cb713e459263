// @ts-check
import { useState } from "react";
import { useCommand, useCommandValue } from "../../../bridge/useCommand.js";
import { showToast, errorToast } from "../../../overlays/host.js";
import { matchWishlistHaves, tradeBinder } from "../commands.js";
import { count, money } from "../../../lib/format.js";
import { Panel, Spinner } from "../../../components/ui.jsx";
import { tradeListText } from "./panelMath.js";
import { previewAttributes } from "../../catalog/components/pictureAddress.js";

// The copies marked for trade with a copyable list, and the matcher that finds
// which wanted cards a friend's list offers. Failures are error toasts.
export default function TradeBinderPanel() {
  const binder = useCommandValue(tradeBinder, []);
  const entries = Array.isArray(binder.value) ? binder.value : [];
  const matcher = useCommand(matchWishlistHaves);
  const [text, setText] = useState("");
  const [matches, setMatches] = useState(null);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(tradeListText(entries));
      showToast("Trade list copied");
    } catch (err) {
      errorToast(err);
    }
  };
  const find = async () => {
    const outcome = await matcher.run(text);
    if (outcome.ok) setMatches(Array.isArray(outcome.value) ? outcome.value : []);
  };

  return (
    <div className="grid gap-5 lg:grid-cols-2" data-testid="trade-panel">
      <Panel
        title="Your Trade Binder"
        action={entries.length > 0 && <button className="btn-ghost h-7 text-xs" onClick={copy}>Copy list</button>}
      >
        {binder.value === null && !binder.error ? (
          <Spinner label="Loading binder…" />
        ) : entries.length === 0 ? (
          <p className="text-sm text-muted">No cards marked for trade. Select cards in the table and use “For trade”.</p>
        ) : (
          <ul className="divide-y divide-line text-sm">
            {entries.map((e) => (
              <li key={e.id} className="flex items-center gap-2 py-1.5" {...previewAttributes(e.card)}>
                <span className="min-w-0 flex-1 truncate">
                  {count(e.quantity)}× {e.card?.name}
                </span>
                {e.foil && <span className="chip">Foil</span>}
                <span className="text-xs text-muted">
                  {e.condition} · {money(e.card?.usd)}
                </span>
              </li>
            ))}
          </ul>
        )}
      </Panel>
      <Panel title="Match a Friend's List">
        <p className="text-sm text-muted">
          Paste a friend's have-list (any decklist-style format). We'll show the cards on your wishlist that they have.
        </p>
        <textarea
          className="input mt-3 h-32 w-full font-mono text-sm"
          aria-label="Friend's have-list"
          placeholder={"4 Lightning Bolt\n1 Sol Ring\n…"}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
        <button className="btn-primary mt-2" disabled={matcher.loading || text.trim() === ""} onClick={find}>
          Find matches
        </button>
        {matches && (
          <div className="mt-3 text-sm" data-testid="trade-matches">
            <div className="font-medium">{count(matches.length)} of your wants matched</div>
            {matches.length > 0 && (
              <ul className="mt-1 divide-y divide-line">
                {matches.map((m, i) => (
                  <li key={`${m.name}-${i}`} className="flex justify-between py-1">
                    <span>
                      {count(m.quantity)}× {m.name}
                    </span>
                    <span>{money(m.price)}</span>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
      </Panel>
    </div>
  );
}
