// Common view building blocks shared by every page.
/** @import React from "react" */
import { useEffect, useLayoutEffect, useRef } from "react";
import { useShortcut } from "../shell/keyboard.js";
import { isTopLayer, openLayer } from "./layers.js";
import { manaSymbols } from "../lib/mana.js";
import { MAGIC_COLORS } from "../lib/games.js";

// `bodyClassName` replaces the body's padding (a table that scrolls inside the panel sets its own).
// `dense`: a lower title bar, for a table that needs the height.
// `scrolls`: the body is a scroll box of its own, so the keyboard can reach and scroll it (a region
// named by the title) even when nothing in it takes the focus.
/** @param {{ title?: React.ReactNode, action?: React.ReactNode, children?: React.ReactNode, className?: string, bodyClassName?: string, dense?: boolean, scrolls?: boolean }} props */
export function Panel({ title, action, children, className = "", bodyClassName = "p-4", dense = false, scrolls = false }) {
  return (
    <section className={`panel ${className}`}>
      {(title || action) && (
        <div className={`flex shrink-0 items-center justify-between gap-3 border-b border-line px-4 ${dense ? "py-1.5" : "py-2.5"}`}>
          <h3 className="text-xs font-semibold uppercase tracking-[0.16em] text-muted">{title}</h3>
          {action}
        </div>
      )}
      <div
        className={`${bodyClassName} ${scrolls ? "outline-none focus-visible:ring-2 focus-visible:ring-[var(--accent)]" : ""}`}
        {...(scrolls ? { tabIndex: 0, role: "region", "aria-label": typeof title === "string" ? title : undefined } : {})}
      >
        {children}
      </div>
    </section>
  );
}

// `compact`: a lower tile for pages whose table needs the height.
/** @param {{ label: React.ReactNode, value: React.ReactNode, sub?: React.ReactNode, accent?: boolean, icon?: React.ReactNode, compact?: boolean }} props */
export function StatTile({ label, value, sub, accent, icon, compact }) {
  return (
    <div className={`panel card-lift ${compact ? "px-3 py-1.5" : "p-4"} ${accent ? "ring-1 ring-ember/60" : ""}`}>
      <div className="flex items-center justify-between text-[11px] uppercase tracking-wider text-muted">
        <span>{label}</span>
        {icon}
      </div>
      {compact ? (
        // The note sits beside the value and drops under it when the tile is too narrow for both.
        <div className="flex min-w-0 flex-wrap items-baseline gap-x-2">
          <span className={`font-display text-xl leading-7 ${accent ? "text-ember" : ""}`}>{value}</span>
          {sub && <span className="text-xs leading-4 text-faint">{sub}</span>}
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

/** @param {{ children?: React.ReactNode, tone?: string, title?: string }} props */
export function Badge({ children, tone = "default", title }) {
  return (
    <span title={title} className={`inline-flex items-center rounded-md border px-1.5 py-0.5 text-[11px] font-medium ${BADGE_TONES[tone] ?? BADGE_TONES.default}`}>
      {children}
    </span>
  );
}

/** @param {{ label?: React.ReactNode }} props */
export function Spinner({ label }) {
  return (
    <span className="inline-flex items-center gap-2 text-sm text-muted" role="status">
      <span className="h-4 w-4 animate-spin rounded-full border-2 border-line border-t-ember" />
      {label && <span>{label}</span>}
    </span>
  );
}

// A track filled to `percent` (clamped to 0…100), named by `label` for assistive technology.
// `indeterminate`: the amount of work is not known, so the bar announces no value (only `valueText`,
// when given) and its fill only shows that work goes on. `className` sizes the track, `fillClassName`
// and `fillStyle` colour the fill.
/** @param {{ percent: number, label: string, indeterminate?: boolean, valueText?: string, className?: string, fillClassName?: string, fillStyle?: React.CSSProperties }} props */
export function ProgressBar({ percent, label, indeterminate = false, valueText, className = "h-2", fillClassName = "bg-ember", fillStyle }) {
  const width = Math.max(0, Math.min(100, percent));
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={indeterminate ? undefined : width}
      aria-valuetext={valueText || undefined}
      className={`overflow-hidden rounded-full bg-raised ${className}`}
    >
      <div className={`h-full rounded-full ${fillClassName}`} style={{ ...fillStyle, width: `${width}%` }} />
    </div>
  );
}

/**
 * A thin bar showing a share of a whole beside the figure that states it: drawn only (the figure is what
 * assistive technology reads), where ProgressBar is a progress the page reports.
 * @param {{ percent: number, className?: string, fillClassName?: string, color?: string }} props
 */
export function Meter({ percent, className = "rounded-full", fillClassName = "rounded-full bg-ember", color = undefined }) {
  const width = Math.max(0, Math.min(100, percent));
  return (
    <div aria-hidden="true" className={`h-1.5 flex-1 overflow-hidden bg-raised ${className}`}>
      <div className={`h-full ${fillClassName}`} style={{ width: `${width}%`, ...(color ? { background: color } : {}) }} />
    </div>
  );
}

/** @param {{ title: React.ReactNode, hint?: React.ReactNode, icon?: React.ReactNode, action?: React.ReactNode }} props */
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

/**
 * A dialog's focus: while `open`, the focus moves into `dialog` (to `first` when given, else to the
 * dialog itself, unless something inside it took the focus already), Tab and Shift+Tab go round
 * inside it and everything outside it is inert (layers.js: no focus, clicks or menus behind it);
 * when it closes, the focus goes back to what had it before, where that is still there.
 * Returns the key handler to put on the dialog.
 * @param {boolean} open @param {React.RefObject<HTMLElement | null>} dialog
 * @param {React.RefObject<HTMLElement | null>} [first]
 */
export function useDialogFocus(open, dialog, first) {
  const opener = useRef(/** @type {HTMLElement | null} */ (null));
  const wasOpen = useRef(false);
  // Read while rendering the opening, before a field inside the dialog takes the focus.
  if (open && !wasOpen.current) opener.current = /** @type {HTMLElement | null} */ (document.activeElement);
  wasOpen.current = open;
  useLayoutEffect(() => {
    if (!open) return undefined;
    const element = dialog.current;
    // Opened from a menu that has closed since: the focus it gave back is the opener.
    if (!opener.current?.isConnected && !element?.contains(document.activeElement)) opener.current = /** @type {HTMLElement | null} */ (document.activeElement);
    const closeLayer = element ? openLayer(element) : () => {};
    return () => {
      // Behind the layer is live again before the focus goes back there.
      closeLayer();
      const back = opener.current;
      const here = document.activeElement;
      if (back && back !== document.body && back.isConnected && (here === document.body || element?.contains(here))) back.focus();
    };
  }, [open, dialog]);
  useEffect(() => {
    if (!open) return;
    const element = dialog.current;
    if (!element || element.contains(document.activeElement)) return;
    (first?.current ?? element).focus();
  }, [open, dialog, first]);
  /** @param {React.KeyboardEvent} e */
  return (e) => {
    // A layer opened over this one (a dialog over a sheet) keeps the focus itself.
    if (e.key !== "Tab" || e.defaultPrevented || !dialog.current || !isTopLayer(dialog.current)) return;
    const stops = [...dialog.current.querySelectorAll(FOCUSABLE)].filter((el) => /** @type {HTMLElement} */ (el).offsetParent !== null);
    if (stops.length === 0) return;
    const [head, tail] = [stops[0], stops[stops.length - 1]];
    const at = document.activeElement;
    if (e.shiftKey && (at === head || at === dialog.current)) {
      e.preventDefault();
      /** @type {HTMLElement} */ (tail).focus();
    } else if (!e.shiftKey && at === tail) {
      e.preventDefault();
      /** @type {HTMLElement} */ (head).focus();
    }
  };
}
const FOCUSABLE = 'a[href], button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"])';

/** @param {{ open: boolean, onClose?: () => void, title?: React.ReactNode, children?: React.ReactNode, wide?: boolean, xl?: boolean }} props */
export function Modal({ open, onClose, title, children, wide, xl }) {
  useShortcut("close", () => onClose?.(), open);
  const panel = useRef(null);
  const keepFocus = useDialogFocus(open, panel);
  if (!open) return null;
  const width = xl ? "max-w-6xl" : wide ? "max-w-4xl" : "max-w-lg";
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4" onPointerDown={() => onClose?.()}>
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={typeof title === "string" ? title : undefined}
        tabIndex={-1}
        className={`panel pop-in w-full ${width} max-h-[85vh] overflow-y-auto outline-none`}
        onPointerDown={(e) => e.stopPropagation()}
        onKeyDown={keepFocus}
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

// A control with its label: the label above it, or beside it (`inline`, in a
// toolbar or a row). Clicking the label focuses the control.
/** @param {{ label: React.ReactNode, inline?: boolean, title?: string, className?: string, children?: React.ReactNode }} props */
export function Field({ label, inline = false, title = undefined, className = "", children }) {
  return (
    <label className={`flex text-xs text-muted ${inline ? "items-center gap-1" : "flex-col gap-1"} ${className}`} title={title}>
      {label}
      {children}
    </label>
  );
}

// A table's header row. A column is its label, or {label, right, className}
// (`right` for figures); `cell` is the padding every header cell takes.
/** @param {{ columns: (string | { label: React.ReactNode, right?: boolean, className?: string })[], cell?: string }} props */
export function TableHead({ columns, cell = "py-1.5" }) {
  return (
    <thead>
      <tr className="text-left text-[11px] uppercase tracking-wider text-muted">
        {columns.map((column, i) => {
          const c = typeof column === "string" ? { label: column } : column;
          return (
            <th key={i} className={`${cell} font-medium ${c.right ? "text-right" : ""} ${c.className ?? ""}`}>
              {c.label}
            </th>
          );
        })}
      </tr>
    </thead>
  );
}

// The raw technical text under a plain message, folded away behind
// "Details" so that the message leads and the text stays there to copy.
/** @param {{ children: React.ReactNode, className?: string }} props */
export function Details({ children, className = "" }) {
  return (
    <details className={`text-xs text-faint ${className}`} data-testid="error-details">
      <summary className="w-fit cursor-pointer select-none text-muted hover:text-ink">Details</summary>
      <div className="mt-1 whitespace-pre-line break-words">{children}</div>
    </details>
  );
}

// A failure in plain words; `detail` (the core's own text) is folded under it
// and `onRetry` adds a "Retry" button.
/** @param {{ error?: unknown, detail?: React.ReactNode, onRetry?: () => void, className?: string }} props */
export function ErrorBanner({ error, detail = null, onRetry = undefined, className = "" }) {
  if (!error) return null;
  return (
    <div role="alert" className={`rounded-lg border border-red-500/40 bg-red-500/10 px-4 py-2.5 text-sm text-red-300 ${className}`}>
      <div className="flex items-start justify-between gap-3">
        <span>{String(error)}</span>
        {onRetry && (
          <button className="btn-ghost h-7 shrink-0 text-xs" onClick={onRetry}>
            Retry
          </button>
        )}
      </div>
      {detail && <Details className="mt-1">{detail}</Details>}
    </div>
  );
}

// `dense`: a lower header for pages whose table needs the height.
/** @param {{ title: React.ReactNode, subtitle?: React.ReactNode, actions?: React.ReactNode, dense?: boolean }} props */
export function PageHeader({ title, subtitle, actions, dense }) {
  return (
    <header className={`flex flex-wrap items-end justify-between gap-x-4 gap-y-3 px-8 ${dense ? "pb-2.5 pt-3" : "pb-4 pt-7"}`}>
      <div className="min-w-0">
        <h1 className={`font-display tracking-wide ${dense ? "text-2xl leading-8" : "text-3xl"}`}>{title}</h1>
        {subtitle && <p className={`text-sm text-muted ${dense ? "" : "mt-1"}`}>{subtitle}</p>}
      </div>
      {/* Buttons keep their labels on one line; a row too long for the page wraps under the title. */}
      {actions && <div className="flex flex-wrap items-center justify-end gap-2 [&>*]:whitespace-nowrap">{actions}</div>}
    </header>
  );
}

/** @param {{ children?: React.ReactNode }} props */
export function PageBody({ children }) {
  return <div className="flex-1 overflow-y-auto px-8 pb-10">{children}</div>;
}

/** @param {{ cost?: string | null }} props */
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

/** @param {{ colors?: string[] | null }} props */
export function ColorPips({ colors }) {
  if (!colors || colors.length === 0) return <span className="text-xs text-muted">Colorless</span>;
  return (
    <span className="inline-flex items-center gap-1">
      {colors.map((c, i) => (
        <span
          key={i}
          title={MAGIC_COLORS[c]?.name ?? c}
          // The ring keeps every pip apart from the panel (the black one is as dark as it).
          className="inline-block h-3 w-3 rounded-full border border-muted"
          style={{ background: MAGIC_COLORS[c]?.hex ?? "#888" }}
        />
      ))}
    </span>
  );
}
