import { useEffect, useRef, useState } from "react";
import { useShortcut } from "../shell/keyboard.js";

// Items: {separator: true} | {header: label} | {label, submenu: [...]} |
// {label, onClick, checked?, disabled?, danger?}
export function menuPosition(x, y, itemCount, width = window.innerWidth, height = window.innerHeight) {
  const left = Math.min(x, width - 210);
  const top = Math.min(Math.max(8, y), height - itemCount * 32 - 16);
  return { left, top, submenuLeft: left > width - 420 };
}

function MenuList({ items, onClose, openLeft }) {
  const [openIndex, setOpenIndex] = useState(null);
  return (
    <ul className="panel min-w-[190px] py-1 text-sm shadow-2xl" role="menu">
      {items.map((item, i) => {
        if (item.separator) return <li key={i} className="my-1 h-px bg-line" role="separator" />;
        if (item.header)
          return (
            <li key={i} className="max-w-[240px] truncate px-3 py-1 text-[11px] font-bold text-muted">
              {item.header}
            </li>
          );
        if (item.submenu)
          return (
            <li key={i} className="relative" onMouseEnter={() => setOpenIndex(i)} onMouseLeave={() => setOpenIndex(null)}>
              <div className="flex cursor-default items-center justify-between px-3 py-1.5 hover:bg-hover">
                <span>{item.label}</span>
                <span className="text-muted">›</span>
              </div>
              {openIndex === i && (
                <div className={`absolute top-0 ${openLeft ? "right-full" : "left-full"}`}>
                  <MenuList items={item.submenu} onClose={onClose} openLeft={openLeft} />
                </div>
              )}
            </li>
          );
        return (
          <li key={i} role="menuitem" aria-disabled={item.disabled || undefined}>
            <button
              disabled={item.disabled}
              className={`flex w-full items-center px-3 py-1.5 text-left hover:bg-hover disabled:pointer-events-none disabled:opacity-40 ${item.danger ? "text-red-400" : ""}`}
              onClick={() => {
                item.onClick?.();
                onClose();
              }}
            >
              <span className="w-5 shrink-0 text-ember">{item.checked ? "✓" : ""}</span>
              {item.label}
            </button>
          </li>
        );
      })}
    </ul>
  );
}

export default function ContextMenu({ x, y, items, onClose }) {
  const ref = useRef(null);
  // What was clicked: read while rendering, before the menu covers the point.
  const [anchor] = useState(() => document.elementFromPoint(x, y));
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
  const pos = menuPosition(x, y, items.length);
  return (
    <div ref={ref} className="fixed z-[75]" style={{ left: pos.left, top: pos.top }} onMouseDown={(e) => e.stopPropagation()}>
      <MenuList items={items} onClose={onClose} openLeft={pos.submenuLeft} />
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
