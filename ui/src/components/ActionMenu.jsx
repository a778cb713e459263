// A button that opens a small menu of further actions: where a page's header
// row or a toolbar would not fit the window, its less used actions collapse
// into one. The menu opens under the button, on the side `align` names, and
// moves to fit the window: sideways off an edge it would pass, and above the
// button where there is no room below. It closes on a choice, a press outside
// it, the focus leaving it, and Escape (which gives the focus back to the button).
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Check, ChevronDown } from "lucide-react";
import { useShortcut } from "../shell/keyboard.js";
import { moveMenuFocus } from "./ContextMenu.jsx";

const EDGE = 8;
const GAP = 4; // between the button and its menu (mt-1, mb-1)

/**
 * Where a menu that would open at `rect` (under its button, whose top is `buttonTop`) goes to stay
 * inside a window of width × height: `dx` sideways off an edge it would pass; `up` above the button
 * when it fits only there; when it fits on neither side but in the window, `dy` up from where it
 * opens until it ends at the bottom margin (over its button, every item in sight); and only a menu
 * taller than the window goes on the roomier side with `maxHeight` (it scrolls).
 * @param {{ left: number, right: number, top: number, height: number }} rect
 * @returns {{ dx: number, dy: number, up: boolean, maxHeight: number | null }}
 */
export function menuShift(rect, buttonTop, width, height) {
  let dx = 0;
  if (rect.right > width - EDGE) dx = width - EDGE - rect.right;
  if (rect.left + dx < EDGE) dx = EDGE - rect.left;
  const below = height - EDGE - rect.top;
  const above = buttonTop - GAP - EDGE;
  if (rect.height <= below) return { dx, dy: 0, up: false, maxHeight: null };
  if (rect.height <= above) return { dx, dy: 0, up: true, maxHeight: null };
  if (rect.height <= height - 2 * EDGE) return { dx, dy: height - EDGE - rect.height - rect.top, up: false, maxHeight: null };
  return above > below ? { dx, dy: 0, up: true, maxHeight: above } : { dx, dy: 0, up: false, maxHeight: below };
}

/**
 * items: { label, icon?, onClick, disabled?, checked?, title?, danger? } or { separator: true }.
 * align: "right" (the default, for a button at the right end of a header) or "left".
 * icon: shown before the label; caret: the ▾ mark after it (false when the label has its own).
 * title: the button's tooltip.
 */
export default function ActionMenu({ label = "More", items, align = "right", className = "btn-ghost", icon = null, caret = true, title = undefined }) {
  const [open, setOpen] = useState(false);
  const [shift, setShift] = useState(/** @type {{ dx: number, dy: number, up: boolean, maxHeight: number | null } | null} */ (null));
  const box = useRef(null);
  const button = useRef(null);
  const menu = useRef(null);
  useEffect(() => {
    if (!open) return undefined;
    const press = (e) => box.current && !box.current.contains(e.target) && setOpen(false);
    document.addEventListener("pointerdown", press);
    return () => document.removeEventListener("pointerdown", press);
  }, [open]);
  useLayoutEffect(() => {
    if (!open) {
      setShift(null);
      return;
    }
    // The menu's box before its opening animation moves it: the same offsets from the button's box.
    const el = menu.current;
    const at = box.current.getBoundingClientRect();
    const [left, top] = [at.left + el.offsetLeft, at.top + el.offsetTop];
    const rect = { left, top, right: left + el.offsetWidth, height: el.offsetHeight };
    setShift(menuShift(rect, at.top + button.current.offsetTop, window.innerWidth, window.innerHeight));
  }, [open]);
  useShortcut(
    "close",
    () => {
      setOpen(false);
      button.current?.focus();
    },
    open,
  );
  const side = align === "left" ? "left-0" : "right-0";
  const vertical = shift?.up ? "bottom-full mb-1" : "top-full mt-1";
  return (
    <div
      className="relative"
      ref={box}
      onBlur={(e) => {
        if (open && !box.current.contains(/** @type {Node | null} */ (e.relatedTarget))) setOpen(false);
      }}
    >
      {/* The tooltip only while the menu is shut: the window's tooltip would lie over the menu's first item. */}
      <button ref={button} className={className} title={open ? undefined : title} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {icon}
        {label}
        {caret && <ChevronDown size={14} aria-hidden="true" />}
      </button>
      {open && (
        <div
          ref={menu}
          role="menu"
          aria-label={label}
          className={`pop-in absolute z-40 min-w-[12rem] rounded-lg border border-line bg-panel p-1 shadow-xl ${side} ${vertical}`}
          // Measured where it first opens, out of sight, then moved inside the window.
          // (`translate`, not `transform`, which the opening animation holds.)
          style={shift ? { translate: `${shift.dx}px ${shift.dy}px`, ...(shift.maxHeight ? { maxHeight: shift.maxHeight, overflowY: "auto" } : {}) } : { visibility: "hidden" }}
          onKeyDown={(e) => moveMenuFocus(e, ":scope > button:not(:disabled)")}
        >
          {items.map((item, i) =>
            item.separator ? (
              <div key={i} role="separator" className="my-1 border-t border-line" />
            ) : (
              <button
                key={item.label}
                role={item.checked === undefined ? "menuitem" : "menuitemcheckbox"}
                aria-checked={item.checked}
                disabled={item.disabled}
                title={item.title}
                className={`flex w-full items-center gap-2 whitespace-nowrap rounded-md px-2.5 py-1.5 text-left text-sm hover:bg-hover focus:bg-hover focus:outline-none disabled:opacity-50 ${item.danger ? "text-red-400" : ""}`}
                onClick={() => {
                  setOpen(false);
                  button.current?.focus();
                  item.onClick();
                }}
              >
                <span className="flex w-4 justify-center text-muted" aria-hidden="true">{item.checked ? <Check size={14} /> : item.icon}</span>
                {item.label}
              </button>
            ),
          )}
        </div>
      )}
    </div>
  );
}
