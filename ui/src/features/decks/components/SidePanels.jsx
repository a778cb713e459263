// @ts-check
// The deck editor's side column: how much of the deck the collection covers,
// the statistics with the mana-base model, and the quantity breakdown that can
// focus the card area on one group.
import { useEffect, useRef, useState } from "react";
import { AlertTriangle, Zap } from "lucide-react";
import { Badge, ColorPips, Meter, Panel, ProgressBar, Spinner } from "../../../components/ui.jsx";
import { count, counted, money } from "../../../lib/format.js";
import { colorOf, gameDescriptor, MAGIC_COLORS } from "../../../lib/games.js";
import { deckBuildability } from "../commands.js";
import { breakdown, colorCurve, formatGrid, manaAdvisories, manaBase } from "../analysis.js";
import { GROUPS, deckCounts, missingLine, valueScope } from "../deckView.js";
import { capitalise } from "../hooks/useActiveFormats.js";

export function BuildabilityPanel({ deckId, updatedAt }) {
  const [report, setReport] = useState(null);
  const [error, setError] = useState(null);
  const [open, setOpen] = useState(false);
  const latest = useRef(0);
  useEffect(() => {
    const ticket = ++latest.current;
    deckBuildability(deckId).then(
      (r) => {
        if (ticket !== latest.current) return;
        setReport(r);
        setError(null);
      },
      (err) => ticket === latest.current && setError(String(err)),
    );
  }, [deckId, updatedAt]);

  let body;
  if (!report) body = error ? <div className="text-sm text-red-400">{error}</div> : <Spinner label="Checking your collection…" />;
  else if (report.total_cards === 0) body = <div className="text-sm text-muted">Add cards to gauge buildability.</div>;
  else
    body = (
      <div className="space-y-2 text-sm" data-testid="buildability">
        <div className="flex items-baseline justify-between">
          <span className="text-muted">Buildable</span>
          <span className={`font-display text-2xl ${report.buildable_pct >= 100 ? "text-green-400" : "text-accent"}`}>{report.buildable_pct}%</span>
        </div>
        <ProgressBar percent={report.buildable_pct} label="Buildable" fillClassName="bg-[var(--accent)]" />
        <div className="text-muted">{count(report.owned_cards)} / {count(report.total_cards)} owned</div>
        {report.missing_count > 0 ? (
          <>
            <div>{missingLine(report)} · {money(report.missing_cost_usd, "usd")}</div>
            <button className="text-xs text-accent hover:underline" onClick={() => setOpen(!open)}>
              {open ? "Hide missing cards" : "Show missing cards"}
            </button>
            {open && (
              <ul className="max-h-56 overflow-y-auto text-xs">
                {report.missing.map((m, i) => (
                  <li key={i} className="flex justify-between gap-2 py-0.5">
                    <span className="truncate">
                      {m.missing > 1 ? `${m.missing}× ` : ""}{m.name}{m.owned > 0 ? ` (own ${m.owned})` : ""}
                    </span>
                    <span className="text-muted">{money(m.cost, "usd")}</span>
                  </li>
                ))}
              </ul>
            )}
          </>
        ) : (
          <div className="text-green-400">You own every card in this deck. ✓</div>
        )}
      </div>
    );
  return <Panel title="From Your Collection">{body}</Panel>;
}

const Row = ({ label, children, title = undefined }) => (
  <div className="flex items-center justify-between py-0.5 text-sm" title={title}>
    <span className="text-muted">{label}</span>
    <span>{children}</span>
  </div>
);

// The panels' bars: the game's accent unless a colour of its own is given.
const Bar = ({ pct, color = undefined }) => (
  <Meter percent={pct} className="rounded" fillClassName="rounded" color={color ?? "var(--accent)"} />
);

const COLOR_ROWS = [["w", "W", "White"], ["u", "U", "Blue"], ["b", "B", "Black"], ["r", "R", "Red"], ["g", "G", "Green"], ["c", "C", "Colorless"]];

const COUNTS_ALL = "Every category but tokens: the sideboard and maybeboard count too, as in the total";

export function StatsPanel({ detail }) {
  const { deck, entries, stats } = detail;
  const counts = deckCounts(entries);
  const game = deck.game;
  const d = gameDescriptor(game);
  const magic = game === "mtg";
  const base = magic && entries.length > 0 ? manaBase(entries, stats) : null;
  const advisories = base ? manaAdvisories(base, stats) : [];
  const curveMax = Math.max(1, ...stats.mana_curve);
  const colorCurves = magic && entries.length > 0 ? colorCurve(entries) : null;
  const distribution = magic
    ? COLOR_ROWS.map(([k, letter, name]) => ({ label: name, value: stats.color_distribution[k], color: MAGIC_COLORS[letter].hex }))
    : Object.entries(stats.ink_distribution).map(([name, value]) => ({ label: name, value, color: colorOf(game, name) }));
  const distMax = Math.max(1, ...distribution.map((r) => r.value));
  const grid = magic && entries.length > 0 ? formatGrid(entries) : null;
  return (
    <div className="flex flex-col gap-4" data-testid="deck-stats">
      <Panel title="Overview">
        <Row label="Total" title="Every card but tokens">{count(counts.total)}</Row>
        <Row label="Mainboard" title="The main deck and the command zone">{count(counts.main)}</Row>
        {magic && (
          <>
            <Row label="Lands" title={COUNTS_ALL}>{count(counts.lands)}</Row>
            <Row label="Creatures" title={COUNTS_ALL}>{count(counts.creatures)}</Row>
            <Row label="Non-creature" title={COUNTS_ALL}>{count(counts.others)}</Row>
            {counts.total > counts.main && (
              <div className="pt-0.5 text-[11px] text-faint" data-testid="overview-note">
                Lands, creatures and non-creature include the {counted(counts.total - counts.main, "card")} outside the main deck.
              </div>
            )}
          </>
        )}
        {d.hasCurve && <Row label={`Avg ${d.costLabel.toLowerCase()}`}>{stats.average_mana_value.toFixed(2)}</Row>}
        {magic && <Row label="Color identity"><ColorPips colors={stats.color_identity} /></Row>}
        <Row label={valueScope(counts) ? `Est. value ${valueScope(counts)}` : "Est. value"} title="Every card but tokens, at its price">{money(stats.estimated_value_usd)}</Row>
      </Panel>
      {d.hasCurve && (
        <Panel title={`${d.costLabel} Curve`}>
          <div className="flex h-28 items-end gap-1.5">
            {stats.mana_curve.map((n, i) => (
              <div key={i} className="flex flex-1 flex-col items-center gap-1" title={`${n} card(s)`}>
                <span className="text-[10px] text-muted">{n || ""}</span>
                <div className="w-full rounded-t bg-[var(--accent)]" style={{ height: Math.round((n / curveMax) * 92) }} />
                <span className="text-[10px] text-faint">{i === 7 ? "7+" : i}</span>
              </div>
            ))}
          </div>
        </Panel>
      )}
      {base && base.rows.length > 0 && (
        <Panel title="Color Cost & Production">
          <div className="space-y-2 text-xs">
            {advisories.map((a, i) => (
              <div key={i} className="flex gap-1.5 text-amber-300"><AlertTriangle size={14} className="shrink-0" /> {a}</div>
            ))}
            {base.rows.map((r) => (
              <div key={r.letter} className="space-y-1">
                <div className="flex items-center gap-1.5">
                  <span className="inline-block h-2.5 w-2.5 rounded-full" style={{ background: MAGIC_COLORS[r.letter].hex }} />
                  {r.name}
                  {!r.ok && <span className="text-amber-300" title="Fewer sources than this color's pip demand suggests">under-sourced</span>}
                </div>
                <div className="flex items-center gap-2">
                  <span className="w-16 text-muted">Cost {base.totalPips ? Math.round((r.pips / base.totalPips) * 100) : 0}%</span>
                  <Bar pct={base.totalPips ? (r.pips / base.totalPips) * 100 : 0} color={MAGIC_COLORS[r.letter].hex} />
                  <span className="w-12 text-right text-muted">{counted(r.pips, "pip")}</span>
                </div>
                <div className="flex items-center gap-2">
                  <span className="w-16 text-muted">Prod {base.totalSources ? Math.round((r.sources / base.totalSources) * 100) : 0}%</span>
                  <Bar pct={base.totalSources ? (r.sources / base.totalSources) * 100 : 0} />
                  <span className="w-12 text-right text-muted">{r.sources} src</span>
                </div>
              </div>
            ))}
            <p className="text-faint">Colored pips your spells demand vs. sources that produce each color.</p>
          </div>
        </Panel>
      )}
      {colorCurves && Object.values(colorCurves).some((b) => b.some((n) => n > 0)) && (
        <Panel title="Mana Curve by Color">
          <div className="space-y-2">
            {COLOR_ROWS.map(([, letter, name]) => {
              const buckets = colorCurves[letter];
              if (!buckets.some((n) => n > 0)) return null;
              const max = Math.max(1, ...buckets);
              return (
                <div key={letter}>
                  <div className="text-xs text-muted">{name} spells</div>
                  <div className="flex h-9 items-end gap-1">
                    {buckets.map((n, k) => (
                      <div key={k} className="flex flex-1 flex-col items-center" title={`${n} at MV ${k === 7 ? "7+" : k}`}>
                        <div className={`w-full rounded-t ${n === 0 ? "opacity-20" : ""}`} style={{ height: Math.max(n ? 2 : 0, Math.round((n / max) * 30)), background: MAGIC_COLORS[letter].hex }} />
                        <span className="text-[9px] text-faint">{k === 7 ? "7+" : k}</span>
                      </div>
                    ))}
                  </div>
                </div>
              );
            })}
          </div>
        </Panel>
      )}
      <Panel title={`${d.colorLabel} Distribution`}>
        {distribution.length === 0 ? (
          <div className="text-sm text-muted">No cards yet.</div>
        ) : (
          distribution.map((r) => (
            <div key={r.label} className="flex items-center gap-2 py-0.5 text-xs">
              <span className="inline-block h-2.5 w-2.5 rounded-full" style={{ background: r.color }} />
              <span className="w-20">{r.label}</span>
              <Bar pct={(r.value / distMax) * 100} color={r.color} />
              <span className="w-8 text-right">{r.value}</span>
            </div>
          ))
        )}
      </Panel>
      {magic && (
        <Panel title="Power Estimate">
          <div className="flex items-baseline gap-2">
            <span className="font-display text-4xl">{stats.power.bracket}</span>
            <span className="text-muted">/ 5</span>
            <Badge tone={stats.power.bracket >= 4 ? "warn" : "default"}>{stats.power.label}</Badge>
          </div>
          <div className="my-2"><Bar pct={(stats.power.bracket / 5) * 100} /></div>
          <ul className="list-disc space-y-0.5 pl-4 text-xs">
            {stats.power.signals.map((s, i) => <li key={i}>{s}</li>)}
          </ul>
          <p className="mt-2 flex gap-1 text-[11px] text-faint">
            <Zap size={12} className="shrink-0 text-yellow-300" />
            Game changers are marked with a bolt and a gold border in the deck. This is a heuristic from deck composition — a conversation starter, not a verdict.
          </p>
        </Panel>
      )}
      <Panel title="Legality">
        <div className="mb-2 flex items-center gap-2">
          <Badge tone={stats.legality.is_legal ? "good" : "bad"}>{stats.legality.is_legal ? "Legal" : "Not legal"}</Badge>
          <span className="text-sm">{capitalise(stats.legality.format)}</span>
        </div>
        <ul className="list-disc space-y-0.5 pl-4 text-xs" data-testid="legality-messages">
          {stats.legality.messages.map((m, i) => <li key={i}>{m}</li>)}
        </ul>
        <p className="mt-2 text-[11px] text-faint">
          {magic
            ? "Checks card legality, deck size, copy limits & Commander color identity using Scryfall legality data."
            : "Checks deck size and copy limits for this game's constructed rules."}
        </p>
      </Panel>
      {grid && (
        <Panel title="Format Legality">
          <div className="grid grid-cols-2 gap-1 text-xs">
            {grid.map((g) => (
              <div
                key={g.key}
                className={`flex justify-between rounded px-2 py-1 ${g.legal ? "bg-green-500/10 text-green-300" : "bg-red-500/10 text-red-300"}`}
                title={g.legal ? `Legal in ${g.label}` : `Not legal in ${g.label} — ${g.failing.length} card(s): ${g.failing.slice(0, 12).join(", ")}${g.failing.length > 12 ? ", …" : ""}`}
              >
                <span>{g.label}</span>
                <span>{g.legal ? "✓" : `✕ ${g.failing.length}`}</span>
              </div>
            ))}
          </div>
          <p className="mt-2 text-[11px] text-faint">Card-legality only (banned / not legal). Hover a format to see the cards holding it back. Deck-size & singleton rules are checked above.</p>
        </Panel>
      )}
    </div>
  );
}

const BREAKDOWN_MODES = GROUPS.filter(([k]) => ["category", "type", "mv", "color", "rarity"].includes(k));

export function BreakdownPanel({ entries, focus, onFocus }) {
  const [mode, setMode] = useState("category");
  const [mainOnly, setMainOnly] = useState(false);
  const { rows, total } = breakdown(entries, mode, mainOnly);
  const max = Math.max(1, ...rows.map((r) => r.count));
  const label = BREAKDOWN_MODES.find(([k]) => k === mode)?.[1] ?? mode;
  return (
    <Panel title={`Quantity of ${label}`} action={<span className="text-xs text-muted">{counted(total, "card")}</span>}>
      <div className="mb-2 flex items-center gap-2 text-xs">
        <select className="input w-auto py-0.5" aria-label="Breakdown" value={mode} onChange={(e) => setMode(e.target.value)}>
          {BREAKDOWN_MODES.map(([k, l]) => <option key={k} value={k}>{l}</option>)}
        </select>
        <label className="flex items-center gap-1"><input type="checkbox" checked={mainOnly} onChange={(e) => setMainOnly(e.target.checked)} /> Main deck only</label>
      </div>
      {rows.length === 0 ? (
        <div className="text-sm text-muted">No cards yet.</div>
      ) : (
        rows.map((r) => {
          const on = focus && focus.mode === mode && focus.label === r.label;
          return (
            <button
              key={r.label}
              className={`flex w-full items-center gap-2 rounded px-1 py-0.5 text-left text-xs ${on ? "bg-ember/20" : "hover:bg-hover"}`}
              title={`${r.label || "—"} — click to focus the deck`}
              onClick={() => onFocus(on ? null : { mode, label: r.label })}
            >
              <span className="w-24 truncate">{r.label || "—"}</span>
              <Bar pct={(r.count / max) * 100} />
              <span className="w-16 text-right text-muted">{r.count} · {r.pct}%</span>
            </button>
          );
        })
      )}
    </Panel>
  );
}
