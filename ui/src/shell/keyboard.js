const isEditable = (el) =>
  !!el && (el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.tagName === "SELECT" || el.isContentEditable);

// Decides what a window-level key press does; pure so it can be tested.
// Returns null, {palette: true}, {search: true} or {shortcut: digit}; the
// frame looks the digit up among the pages.
export function shortcutFor(e, activeElement) {
  const key = e.key;
  if ((e.ctrlKey || e.metaKey) && (key === "k" || key === "K")) return { palette: true };
  if (key === "/" && !e.ctrlKey && !e.metaKey && !e.altKey && !isEditable(activeElement)) return { search: true };
  if (e.ctrlKey && !e.shiftKey && !e.altKey && /^[1-8]$/.test(key)) return { shortcut: Number(key) };
  return null;
}
