// @ts-check
import { useEffect, useId, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { filterPalette, wrapIndex } from "../lib/palette.js";
import { getSetting, setSetting } from "../features/core/commands.js";
import { syncScryfall } from "../features/import/commands.js";
import { applyTheme } from "../lib/games.js";
import { showToast, errorToast } from "./host.js";
import { PAGE_COMMANDS } from "../shell/pages.js";
import { useDialogFocus } from "../components/ui.jsx";

async function syncCardDatabase() {
  showToast("Syncing card data…", "info");
  try {
    await syncScryfall(null);
    showToast("Card data updated");
  } catch (err) {
    errorToast(err);
  }
}

async function toggleTheme() {
  try {
    const stored = await getSetting("dark_mode");
    const dark = stored === "false";
    await setSetting("dark_mode", dark ? "true" : "false");
    applyTheme(dark);
  } catch (err) {
    errorToast(err);
  }
}

// The pages of this build, then the actions.
const ENTRIES = [
  ...PAGE_COMMANDS,
  { label: "Sync card database", hint: "download latest", run: syncCardDatabase },
  { label: "Toggle dark / light theme", run: toggleTheme },
];

export default function CommandPalette({ open, onClose }) {
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const listId = useId();
  const inputRef = useRef(null);
  const navigate = useNavigate();

  useEffect(() => {
    if (!open) return;
    setQuery("");
    setSelected(0);
  }, [open]);

  // The field takes the focus while the key that opens the palette is still being handled (not on a
  // later frame), so keys typed right after Ctrl+K reach it, never the field behind.
  const panel = useRef(null);
  const keepFocus = useDialogFocus(open, panel, inputRef);
  const shown = useMemo(() => filterPalette(ENTRIES, query), [query]);
  useEffect(() => {
    if (selected >= shown.length) setSelected(Math.max(0, shown.length - 1));
  }, [shown, selected]);

  if (!open) return null;

  const run = (entry) => {
    if (!entry) return;
    onClose();
    if (entry.route) navigate(entry.route);
    else entry.run?.();
  };

  const onKeyDown = (e) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setSelected((i) => wrapIndex(i + 1, shown.length));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setSelected((i) => wrapIndex(i - 1, shown.length));
    } else if (e.key === "Enter") {
      e.preventDefault();
      run(shown[selected]);
    } else if (e.key === "Escape") {
      e.preventDefault();
      onClose();
    }
  };

  return (
    <div className="fixed inset-0 z-[60] flex items-start justify-center bg-black/50 pt-[14vh]" onPointerDown={onClose}>
      <div ref={panel} role="dialog" aria-modal="true" aria-label="Command palette" className="panel pop-in w-full max-w-xl overflow-hidden" onPointerDown={(e) => e.stopPropagation()} onKeyDown={keepFocus}>
        {/* The field and its list are one combobox: the arrows move the list's selection, the focus stays in the field. */}
        <input
          ref={inputRef}
          role="combobox"
          aria-label="Command or card search"
          aria-expanded="true"
          aria-controls={listId}
          aria-activedescendant={shown.length > 0 ? `${listId}-${selected}` : undefined}
          className="w-full border-b border-line bg-transparent px-4 py-3 text-base outline-none placeholder:text-faint"
          placeholder="Type a command or search…"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <ul id={listId} className="max-h-80 overflow-y-auto py-1" role="listbox" aria-label="Commands">
          {shown.map((entry, i) => (
            <li
              key={entry.label}
              id={`${listId}-${i}`}
              role="option"
              aria-selected={i === selected}
              className={`flex cursor-pointer items-center justify-between px-4 py-2 text-sm ${i === selected ? "bg-hover text-ink" : "text-muted"}`}
              onMouseMove={() => setSelected(i)}
              onClick={() => run(entry)}
            >
              <span>{entry.label}</span>
              {entry.hint && <span className="text-xs text-faint">{entry.hint}</span>}
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
