// @ts-check
// Every keyboard shortcut of the window: the one table of names and keys, the
// one rule of when the user is typing, and the one window listener that runs
// them. A screen takes part with useShortcut(name, handler); it never listens
// to the window's keys itself.
//
//  - While the user types in a field, only the shortcuts marked `typing` act
//    (the palette, the page digits, Escape); "/" and undo/redo are the field's.
//  - A key a focused element has already handled (preventDefault) is not a shortcut.
//  - Several screens may hold the same shortcut (Escape in a dialog over a
//    menu over a page): the newest holder acts first and the key stops there,
//    unless its handler returns false (it had nothing to do), which passes the
//    key to the next one.
import { useEffect, useRef } from "react";

/**
 * @typedef {"palette" | "search" | "page" | "undo" | "redo" | "close"} ShortcutName
 * @typedef {{ keys: string, does: string, typing?: true }} ShortcutEntry
 */

/** @type {Record<ShortcutName, ShortcutEntry>} */
export const SHORTCUTS = {
  palette: { keys: "Ctrl+K", does: "opens or closes the command palette", typing: true },
  search: { keys: "/", does: "opens the card search with its box focused" },
  page: { keys: "Ctrl+1 … Ctrl+8", does: "goes to the sidebar's page of that number", typing: true },
  undo: { keys: "Ctrl+Z", does: "undoes the deck editor's last edit" },
  redo: { keys: "Ctrl+Y, Ctrl+Shift+Z", does: "redoes the deck editor's last undone edit" },
  close: { keys: "Escape", does: "closes the newest menu, dialog or sheet", typing: true },
};

/**
 * The keys that open a focused element's context menu, as a right click does: the menu key and Shift+F10.
 * @param {KeyPress} e
 */
export const isMenuKey = (e) => e.key === "ContextMenu" || (e.key === "F10" && !!e.shiftKey);

/**
 * The one rule of "the user is typing": a text field, a list box or editable text has the focus.
 * @param {{ tagName?: string, isContentEditable?: boolean } | null | undefined} el
 */
export const isTyping = (el) =>
  !!el && (el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.tagName === "SELECT" || !!el.isContentEditable);

/**
 * @typedef {{ key: string, ctrlKey?: boolean, metaKey?: boolean, shiftKey?: boolean, altKey?: boolean }} KeyPress
 */

/**
 * Which shortcut a key press is, by the table's keys only (not yet the typing rule).
 * @param {KeyPress} e
 * @returns {{ name: ShortcutName, digit?: number } | null}
 */
function keyShortcut(e) {
  const key = e.key;
  const mod = !!(e.ctrlKey || e.metaKey);
  const lower = key.length === 1 ? key.toLowerCase() : key;
  if (mod && lower === "k") return { name: "palette" };
  if (key === "/" && !mod && !e.altKey) return { name: "search" };
  if (e.ctrlKey && !e.shiftKey && !e.altKey && /^[1-8]$/.test(key)) return { name: "page", digit: Number(key) };
  if (mod && lower === "z" && !e.shiftKey) return { name: "undo" };
  if (mod && (lower === "y" || (lower === "z" && e.shiftKey))) return { name: "redo" };
  if (key === "Escape") return { name: "close" };
  return null;
}

/**
 * Decides which shortcut a window-level key press is; pure so it can be tested.
 * @param {KeyPress} e
 * @param {{ tagName?: string, isContentEditable?: boolean } | null | undefined} activeElement
 */
export function matchShortcut(e, activeElement) {
  const hit = keyShortcut(e);
  if (!hit) return null;
  if (!SHORTCUTS[hit.name].typing && isTyping(activeElement)) return null;
  return hit;
}

/**
 * The frame's part of the table, in its older shape: null, {palette: true},
 * {search: true} or {shortcut: digit} (the frame looks the digit up among the pages).
 * @param {KeyPress} e
 * @param {{ tagName?: string, isContentEditable?: boolean } | null | undefined} activeElement
 */
export function shortcutFor(e, activeElement) {
  const hit = matchShortcut(e, activeElement);
  if (hit?.name === "palette") return { palette: true };
  if (hit?.name === "search") return { search: true };
  if (hit?.name === "page") return { shortcut: hit.digit };
  return null;
}

/** @typedef {(hit: { name: ShortcutName, digit?: number }, e: KeyboardEvent) => boolean | void} ShortcutHandler */

/** @type {Map<ShortcutName, { current: ShortcutHandler }[]>} holders, oldest first */
const holders = new Map();
let listening = false;

/** @param {KeyboardEvent} e */
function onWindowKey(e) {
  if (e.defaultPrevented) return;
  const hit = matchShortcut(e, document.activeElement);
  if (!hit) return;
  const stack = holders.get(hit.name) ?? [];
  for (let i = stack.length - 1; i >= 0; i--) {
    if (stack[i].current(hit, e) === false) continue;
    e.preventDefault();
    return;
  }
}

/**
 * Holds a shortcut while the screen shows (and `active` is true). The handler
 * may change between renders; the newest one is called.
 * @param {ShortcutName} name
 * @param {ShortcutHandler} handler
 * @param {boolean} [active]
 */
export function useShortcut(name, handler, active = true) {
  const ref = useRef(handler);
  ref.current = handler;
  useEffect(() => {
    if (!active) return undefined;
    if (!listening) {
      window.addEventListener("keydown", onWindowKey);
      listening = true;
    }
    const stack = holders.get(name) ?? [];
    holders.set(name, [...stack, ref]);
    return () => {
      holders.set(name, (holders.get(name) ?? []).filter((h) => h !== ref));
    };
  }, [name, active]);
}
