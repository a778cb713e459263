// Common view building blocks shared by every page.
import { useEffect } from "react";
import { manaSymbols } from "../lib/mana.js";
import { MAGIC_COLORS } from "../lib/games.js";

// `bodyClassName` replaces the body's padding (a table that scrolls inside the panel sets its own).
export function Panel({ title, action, children, className = "", bodyClassName = "p-4" }) {
  return (
    <section className={`panel ${className}`}>
      {(title || action) && (
        <div className="flex shrink-0 items-center justify-between gap-3 border-b border-line px-4 py-2.5">
          <h3 className="text-xs font-semibold uppercase tracking-[0.16em] text-muted">{title}</h3>
          {action}
        </div>
      )}
      <div className={bodyClassName}>{children}</div>
    </section>
  );
}

// `compact`: a lower tile for pages whose table needs the height.
export function StatTile({ label, value, sub, accent, icon, compact }) {
  return (
    <div className={`panel card-lift ${compact ? "px-3 py-2" : "p-4"} ${accent ? "ring-1 ring-ember/60" : ""}`}>
      <div className="flex items-center justify-between text-[11px] uppercase tracking-wider text-muted">
        <span>{label}</span>
        {icon}
      </div>
      {compact ? (
        <div className="flex min-w-0 items-baseline gap-2">
          <span className={`font-display text-xl leading-7 ${accent ? "text-ember" : ""}`}>{value}</span>
          {sub && <span className="truncate text-xs text-faint">{sub}</span>}
        </div>
      ) : (
        <>
          <div className={`mt-1 font-display text-2xl ${accent ? "text-ember" : ""}`}>{value}</div>
          {sub && <div className="mt-0.5 truncate text-xs text-faint">{sub}</div>}
        </>
      )}
    </div>
  );
}

const BADGE_TONES = {
  default: "bg-raised text-muted border-line",
  good: "bg-green-500/10 text-green-400 border-green-500/30",
  bad: "bg-red-500/10 text-red-400 border-red-500/30",
  warn: "bg-yellow-500/10 text-yellow-400 border-yellow-500/30",
};

export function Badge({ children, tone = "default", title }) {
  return (
    <span title={title} className={`inline-flex items-center rounded-md border px-1.5 py-0.5 text-[11px] font-medium ${BADGE_TONES[tone] ?? BADGE_TONES.default}`}>
      {children}
    </span>
  );
}

export function Spinner({ label }) {
  return (
    <span className="inline-flex items-center gap-2 text-sm text-muted" role="status">
      <span className="h-4 w-4 animate-spin rounded-full border-2 border-line border-t-ember" />
      {label && <span>{label}</span>}
    </span>
  );
}

export function EmptyState({ title, hint, icon = "◇", action }) {
  return (
    <div className="flex flex-col items-center justify-center gap-2 py-16 text-center">
      <div className="text-3xl text-faint">{icon}</div>
      <div className="font-display text-lg">{title}</div>
      {hint && <div className="text-sm text-muted">{hint}</div>}
      {action}
    </div>
  );
}

export function Modal({ open, onClose, title, children, wide, xl }) {
  useEffect(() => {
    if (!open) return undefined;
    const onKey = (e) => {
      if (e.key === "Escape") onClose?.();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, onClose]);
  if (!open) return null;
  const width = xl ? "max-w-6xl" : wide ? "max-w-4xl" : "max-w-lg";
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4" onPointerDown={() => onClose?.()}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label={typeof title === "string" ? title : undefined}
        className={`panel pop-in w-full ${width} max-h-[85vh] overflow-y-auto`}
        onPointerDown={(e) => e.stopPropagation()}
      >
        <div className="sticky top-0 z-10 flex items-center justify-between border-b border-line bg-panel px-5 py-3">
          <h2 className="font-display text-xl tracking-wide">{title}</h2>
          <button className="text-muted hover:text-ink" title="Close" aria-label="Close dialog" onClick={() => onClose?.()}>
            ✕
          </button>
        </div>
        <div className="p-5">{children}</div>
      </div>
    </div>
  );
}

export function ErrorBanner({ error }) {
  if (!error) return null;
  return (
    <div role="alert" className="rounded-lg border border-red-500/40 bg-red-500/10 px-4 py-2.5 text-sm text-red-300">
      {String(error)}
    </div>
  );
}

export function PageHeader({ title, subtitle, actions }) {
  return (
    <header className="flex flex-wrap items-end justify-between gap-x-4 gap-y-3 px-8 pb-4 pt-7">
      <div className="min-w-0">
        <h1 className="font-display text-3xl tracking-wide">{title}</h1>
        {subtitle && <p className="mt-1 text-sm text-muted">{subtitle}</p>}
      </div>
      {/* Buttons keep their labels on one line; a row too long for the page wraps under the title. */}
      {actions && <div className="flex flex-wrap items-center justify-end gap-2 [&>*]:whitespace-nowrap">{actions}</div>}
    </header>
  );
}

export function PageBody({ children }) {
  return <div className="flex-1 overflow-y-auto px-8 pb-10">{children}</div>;
}

export function ManaCost({ cost }) {
  const symbols = manaSymbols(cost);
  if (symbols.length === 0) return null;
  return (
    <span className="inline-flex items-center gap-0.5">
      {symbols.map((s, i) => (
        <span
          key={i}
          title={s.symbol}
          className="inline-flex h-[18px] min-w-[18px] items-center justify-center rounded-full px-1 text-[10px] font-bold"
          style={{ background: s.background, color: s.color }}
        >
          {s.symbol}
        </span>
      ))}
    </span>
  );
}

export function ColorPips({ colors }) {
  if (!colors || colors.length === 0) return <span className="text-xs text-muted">Colorless</span>;
  return (
    <span className="inline-flex items-center gap-1">
      {colors.map((c, i) => (
        <span
          key={i}
          title={MAGIC_COLORS[c]?.name ?? c}
          className="inline-block h-3 w-3 rounded-full border border-black/30"
          style={{ background: MAGIC_COLORS[c]?.hex ?? "#888" }}
        />
      ))}
    </span>
  );
}
