import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useShortcut } from "../shell/keyboard.js";

const EDGE = 8;

// Where a menu of the measured size opens for a press at (x, y): down and to the right of the point,
// moved in from any edge it would pass, never above or left of the window's margin; its submenus
// open to the left when another menu's width would not fit on the right.
// Items: {separator: true} | {header: label} | {label, submenu: [...]} |
// {label, onClick, checked?, disabled?, danger?}
export function menuPosition(x, y, menuWidth, menuHeight, width = window.innerWidth, height = window.innerHeight) {
  const left = Math.max(EDGE, Math.min(x, width - menuWidth - EDGE));
  const top = Math.max(EDGE, Math.min(y, height - menuHeight - EDGE));
  return { left, top, submenuLeft: left + 2 * menuWidth + EDGE > width };
}

// Moves the arrow keys' focus among a menu's own items (`items` picks them, not its submenus').
export function moveMenuFocus(e, items = ":scope > li > button:not(:disabled)") {
  if (e.key !== "ArrowDown" && e.key !== "ArrowUp" && e.key !== "Home" && e.key !== "End") return;
  const buttons = [...e.currentTarget.querySelectorAll(items)];
  if (buttons.length === 0) return;
  e.preventDefault();
  e.stopPropagation();
  const at = buttons.indexOf(document.activeElement);
  const next =
    e.key === "Home" ? 0 : e.key === "End" ? buttons.length - 1 : e.key === "ArrowDown" ? (at + 1) % buttons.length : (at - 1 + buttons.length) % buttons.length;
  buttons[next].focus();
}

function Submenu({ items, onClose, openLeft, onLeave }) {
  const box = useRef(null);
  const [shift, setShift] = useState(0);
  // A submenu next to an item low in the window moves up until its last item shows.
  useLayoutEffect(() => {
    const rect = box.current?.getBoundingClientRect();
    if (rect) setShift(Math.min(0, window.innerHeight - EDGE - rect.bottom));
  }, []);
  return (
    <div
      ref={box}
      className={`absolute top-0 ${openLeft ? "right-full" : "left-full"}`}
      style={{ transform: `translateY(${shift}px)` }}
      onKeyDown={(e) => {
        if (e.key !== "ArrowLeft" && e.key !== "Escape") return;
        e.preventDefault();
        e.stopPropagation();
        onLeave();
      }}
    >
      <MenuList items={items} onClose={onClose} openLeft={openLeft} autoFocus />
    </div>
  );
}

function MenuList({ items, onClose, openLeft, autoFocus = false }) {
  const [openIndex, setOpenIndex] = useState(null);
  const list = useRef(null);
  const triggers = useRef(/** @type {Record<number, HTMLButtonElement | null>} */ ({}));
  useEffect(() => {
    if (autoFocus) list.current?.querySelector(":scope > li > button:not(:disabled)")?.focus();
  }, [autoFocus]);
  const leave = (i) => {
    setOpenIndex(null);
    triggers.current[i]?.focus();
  };
  return (
    <ul ref={list} className="panel min-w-[190px] py-1 text-sm shadow-2xl" role="menu" onKeyDown={(e) => moveMenuFocus(e)}>
      {items.map((item, i) => {
        if (item.separator) return <li key={i} className="my-1 h-px bg-line" role="separator" />;
        if (item.header)
          return (
            <li key={i} role="presentation" className="max-w-[240px] truncate px-3 py-1 text-[11px] font-bold text-muted">
              {item.header}
            </li>
          );
        if (item.submenu)
          return (
            <li key={i} role="none" className="relative" onMouseEnter={() => setOpenIndex(i)} onMouseLeave={() => setOpenIndex(null)}>
              <button
                ref={(el) => {
                  triggers.current[i] = el;
                }}
                role="menuitem"
                aria-haspopup="menu"
                aria-expanded={openIndex === i}
                className="flex w-full cursor-default items-center justify-between px-3 py-1.5 text-left hover:bg-hover focus:bg-hover focus:outline-none"
                onClick={() => setOpenIndex(openIndex === i ? null : i)}
                onKeyDown={(e) => {
                  if (e.key !== "ArrowRight") return;
                  e.preventDefault();
                  setOpenIndex(i);
                }}
              >
                <span>{item.label}</span>
                <span className="text-muted" aria-hidden="true">›</span>
              </button>
              {openIndex === i && <Submenu items={item.submenu} onClose={onClose} openLeft={openLeft} onLeave={() => leave(i)} />}
            </li>
          );
        return (
          <li key={i} role="none">
            <button
              role="menuitem"
              disabled={item.disabled}
              aria-checked={item.checked === undefined ? undefined : !!item.checked}
              className={`flex w-full items-center px-3 py-1.5 text-left hover:bg-hover focus:bg-hover focus:outline-none disabled:pointer-events-none disabled:opacity-40 ${item.danger ? "text-red-400" : ""}`}
              onClick={() => {
                item.onClick?.();
                onClose();
              }}
            >
              <span className="w-5 shrink-0 text-ember" aria-hidden="true">{item.checked ? "✓" : ""}</span>
              {item.label}
            </button>
          </li>
        );
      })}
    </ul>
  );
}

// A menu at a point of the window (a right click, or the menu key on a focused element, which
// passes the element's corner). The focus moves to its first item and, when it closes, back to
// what had it.
export default function ContextMenu({ x, y, items, onClose }) {
  const ref = useRef(null);
  // What was clicked: read while rendering, before the menu covers the point.
  const [anchor] = useState(() => document.elementFromPoint(x, y));
  const [opener] = useState(() => /** @type {HTMLElement | null} */ (document.activeElement));
  const [pos, setPos] = useState(/** @type {{ left: number, top: number, submenuLeft: boolean } | null} */ (null));
  useLayoutEffect(() => {
    const rect = ref.current.getBoundingClientRect();
    setPos(menuPosition(x, y, rect.width, rect.height));
  }, [x, y, items.length]);
  // Closing while the focus is in the menu (a choice, Escape) gives it back; a click elsewhere keeps
  // it where that click put it.
  useLayoutEffect(() => {
    const menu = ref.current;
    return () => {
      const here = document.activeElement;
      if (opener?.isConnected && opener !== document.body && (here === document.body || menu.contains(here))) opener.focus();
    };
  }, [opener]);
  useEffect(() => {
    const outside = (e) => {
      if (ref.current && !ref.current.contains(e.target)) onClose();
    };
    // Only a scroll that moves what was clicked closes the menu: another panel scrolling by itself (a
    // log following its newest line) leaves it open.
    const scrolled = (e) => {
      if (e.target === document || !anchor || (e.target instanceof Node && e.target.contains(anchor))) onClose();
    };
    // Attached after the opening event has finished so it cannot close the menu.
    const timer = setTimeout(() => {
      document.addEventListener("mousedown", outside);
      document.addEventListener("scroll", scrolled, true);
    }, 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("mousedown", outside);
      document.removeEventListener("scroll", scrolled, true);
    };
  }, [onClose, anchor]);
  useShortcut("close", () => onClose());
  return (
    <div
      ref={ref}
      className="fixed z-[75]"
      // Measured once at the window's corner (at its own width), out of sight, then placed.
      style={pos ? { left: pos.left, top: pos.top } : { left: 0, top: 0, visibility: "hidden" }}
      onMouseDown={(e) => e.stopPropagation()}
    >
      <MenuList items={items} onClose={onClose} openLeft={pos?.submenuLeft ?? false} autoFocus={!!pos} />
    </div>
  );
}

export function CameraIcon({ size = 16 }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M4 8h3l2-3h6l2 3h3v11H4z" />
      <circle cx="12" cy="13" r="3.5" />
    </svg>
  );
}
