// The "Analyze" dialog (mana base, curated combos, what to cut) and the
// "Draw odds" dialog (hypergeometric draw probabilities).
import { useMemo, useState } from "react";
import { Field, Modal } from "../../../components/ui.jsx";
import { MAGIC_COLORS } from "../../../lib/games.js";
import { counted } from "../../../lib/format.js";
import { cutAdvice, detectedCombos, manaBase } from "../analysis.js";
import { drawChance, wholeAtLeastOne } from "../drawOdds.js";

export function AnalysisDialog({ detail, onClose }) {
  const { deck, entries, stats } = detail;
  const base = manaBase(entries, stats);
  const combos = detectedCombos(entries);
  const advice = cutAdvice(entries, stats, deck.format);
  const scale = Math.max(1, ...base.rows.flatMap((r) => [r.pips, r.sources]));
  return (
    <Modal open onClose={onClose} title="Deck analysis" wide>
      <div className="space-y-6 text-sm" data-testid="analysis">
        <section>
          <h3 className="mb-2 font-display text-lg">Mana base</h3>
          <p className="text-muted">
            {counted(base.lands, "land")} · {counted(base.totalSources, "color source")} vs {counted(base.totalPips, "colored pip")} of demand.
          </p>
          {base.rows.length === 0 ? (
            <p className="mt-2 text-muted">No colored mana requirements detected.</p>
          ) : (
            <div className="mt-2 space-y-1.5">
              {base.rows.map((r) => (
                <div key={r.letter} className="flex items-center gap-2">
                  <span className="inline-block h-2.5 w-2.5 rounded-full" style={{ background: MAGIC_COLORS[r.letter].hex }} />
                  <span className="w-14">{r.name}</span>
                  <div className="flex flex-1 flex-col gap-0.5">
                    <div className="h-1.5 rounded bg-ember/70" style={{ width: `${(r.pips / scale) * 100}%` }} />
                    <div className={`h-1.5 rounded ${r.ok ? "bg-green-500" : "bg-[var(--accent)]"}`} style={{ width: `${(r.sources / scale) * 100}%` }} />
                  </div>
                  <span className="w-28 text-right text-xs text-muted">{r.sources} src / {r.pips} pip</span>
                </div>
              ))}
              <div className="flex gap-4 text-xs text-muted">
                <span><span className="text-ember">▮</span> demand (pips)</span>
                <span><span className="text-green-500">▮</span> sources</span>
              </div>
            </div>
          )}
        </section>
        <section>
          <h3 className="mb-2 font-display text-lg">Combos detected ({combos.length})</h3>
          {combos.length === 0 ? (
            <p className="text-muted">No known combos found. (Detection covers a curated set of popular interactions.)</p>
          ) : (
            <ul className="space-y-2">
              {combos.map((c, i) => (
                <li key={i}>
                  <div className="flex flex-wrap items-center gap-1">
                    {c.pieces.map((p, k) => (
                      <span key={p} className="flex items-center gap-1">
                        {k > 0 && <span className="text-muted">+</span>}
                        <span className="chip">{p}</span>
                      </span>
                    ))}
                  </div>
                  <div className="text-xs text-muted">{c.result}</div>
                </li>
              ))}
            </ul>
          )}
        </section>
        <section>
          <h3 className="mb-2 font-display text-lg">What to consider cutting</h3>
          <ul className="list-disc space-y-1 pl-5">
            {advice.messages.map((m, i) => <li key={i}>{m}</li>)}
          </ul>
          {advice.candidates.length > 0 && (
            <div className="mt-2">
              <div className="text-muted">Highest mana-value cards (cut candidates):</div>
              <div className="mt-1 flex flex-wrap gap-1.5">
                {advice.candidates.map((e) => <span key={e.id} className="chip">{e.card.name} · {e.card.cmc}</span>)}
              </div>
            </div>
          )}
          <p className="mt-2 text-xs text-faint">Heuristic guidance — use your judgment; synergy beats raw mana value.</p>
        </section>
      </div>
    </Modal>
  );
}

const hasLandWord = (typeLine) => /\bLand\b/.test(String(typeLine ?? ""));

export function DrawOddsDialog({ entries, onClose }) {
  const main = useMemo(() => entries.filter((e) => e.category === "mainboard"), [entries]);
  const mainCount = main.reduce((n, e) => n + e.quantity, 0);
  const [need, setNeed] = useState("1");
  const [seen, setSeen] = useState("7");
  const [size, setSize] = useState(String(mainCount || 60));
  const [target, setTarget] = useState("land");

  const targets = useMemo(() => {
    const out = [{ key: "land", label: "Any land", copies: main.filter((e) => hasLandWord(e.card.type_line)).reduce((n, e) => n + e.quantity, 0) }];
    const categories = new Map();
    for (const e of main) {
      const c = (e.custom_category ?? "").trim();
      if (c) categories.set(c, (categories.get(c) ?? 0) + e.quantity);
    }
    for (const [name, copies] of categories) out.push({ key: `category:${name}`, label: `Category: ${name}`, copies });
    const cards = [...main]
      .sort((a, b) => a.card.name.localeCompare(b.card.name))
      .map((e) => ({ key: `card:${e.id}`, label: e.card.name, copies: e.quantity, card: true }));
    return [...out, ...cards];
  }, [main]);

  const k = wholeAtLeastOne(need);
  const n = wholeAtLeastOne(seen);
  const N = wholeAtLeastOne(size);
  const chosen = targets.find((t) => t.key === target) ?? targets[0];
  const K = chosen.copies;
  const pct = (p) => `${(p * 100).toFixed(1)}%`;
  const field = (label, value, set) => (
    <Field label={label}>
      <input className="input w-24" type="number" min={1} value={value} onChange={(e) => set(e.target.value)} />
    </Field>
  );
  return (
    <Modal open onClose={onClose} title="Draw odds">
      <div className="space-y-4 text-sm" data-testid="draw-odds">
        <div className="flex flex-wrap gap-3">
          {field("At least", need, setNeed)}
          {field("Cards seen", seen, setSeen)}
          {field("Deck size", size, setSize)}
        </div>
        <Field label="Target">
          <select className="input" value={chosen.key} onChange={(e) => setTarget(e.target.value)}>
            {targets.filter((t) => !t.card).map((t) => <option key={t.key} value={t.key}>{t.label} ({t.copies})</option>)}
            <optgroup label="Cards">
              {targets.filter((t) => t.card).map((t) => <option key={t.key} value={t.key}>{t.label} ({t.copies})</option>)}
            </optgroup>
          </select>
        </Field>
        <p>
          Odds of drawing <b>at least {k}</b> of your target in the first <b>{n}</b> cards of a <b>{N}</b>-card deck.
        </p>
        <div className="font-display text-4xl text-accent" data-testid="odds">{pct(drawChance(k, n, N, K))}</div>
        <div className="text-muted">
          {counted(K, "copy", "copies")} in the deck · at least {k} in {counted(n, "card")}
        </div>
        <div>
          <div className="mb-1 text-xs uppercase tracking-wider text-muted">As you draw more</div>
          <div className="grid grid-cols-6 gap-1 text-center text-xs">
            {[7, 8, 9, 10, 11, 12].map((j) => (
              <div key={j} className="rounded bg-raised p-1">
                <div className="text-muted">{j} seen</div>
                <div>{pct(drawChance(k, j, N, K))}</div>
              </div>
            ))}
          </div>
        </div>
        <p className="text-xs text-faint">Opening hand is 7; each turn on the draw adds one.</p>
      </div>
    </Modal>
  );
}
