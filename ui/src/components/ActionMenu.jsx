// A header button that opens a small menu of further actions: where a
// page's header row would not fit the window, its less used actions collapse
// into one. The menu opens inward (under the button, towards the page), and
// closes on a choice, a press outside it and Escape.
import { useEffect, useRef, useState } from "react";
import { Check, ChevronDown } from "lucide-react";
import { useShortcut } from "../shell/keyboard.js";

/**
 * items: { label, icon?, onClick, disabled?, checked? } or { separator: true }.
 * align: "right" (the default, for a button at the right end of a header) or "left".
 */
export default function ActionMenu({ label = "More", items, align = "right", className = "btn-ghost" }) {
  const [open, setOpen] = useState(false);
  const box = useRef(null);
  useEffect(() => {
    if (!open) return undefined;
    const press = (e) => box.current && !box.current.contains(e.target) && setOpen(false);
    document.addEventListener("pointerdown", press);
    return () => document.removeEventListener("pointerdown", press);
  }, [open]);
  useShortcut("close", () => setOpen(false), open);
  return (
    <div className="relative" ref={box}>
      <button className={className} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {label} <ChevronDown size={14} />
      </button>
      {open && (
        <div
          role="menu"
          aria-label={label}
          className={`pop-in absolute top-full z-40 mt-1 min-w-[12rem] rounded-lg border border-line bg-panel p-1 shadow-xl ${
            align === "left" ? "left-0" : "right-0"
          }`}
        >
          {items.map((item, i) =>
            item.separator ? (
              <div key={i} className="my-1 border-t border-line" />
            ) : (
              <button
                key={item.label}
                role={item.checked === undefined ? "menuitem" : "menuitemcheckbox"}
                aria-checked={item.checked}
                disabled={item.disabled}
                className="flex w-full items-center gap-2 whitespace-nowrap rounded-md px-2.5 py-1.5 text-left text-sm hover:bg-hover disabled:opacity-50"
                onClick={() => {
                  setOpen(false);
                  item.onClick();
                }}
              >
                <span className="flex w-4 justify-center text-muted">{item.checked ? <Check size={14} /> : item.icon}</span>
                {item.label}
              </button>
            ),
          )}
        </div>
      )}
    </div>
  );
}
