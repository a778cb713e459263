// Filtering of the command palette: an entry shows when its label or
// keywords contain the trimmed, lower-cased query; a non-empty query always
// ends with a card search for it.
export function filterPalette(entries, rawQuery) {
  const trimmed = (rawQuery ?? "").trim();
  const q = trimmed.toLowerCase();
  if (!q) return entries;
  const shown = entries.filter(
    (e) => e.label.toLowerCase().includes(q) || (e.keywords ?? "").toLowerCase().includes(q),
  );
  return [
    ...shown,
    { label: `Search cards for “${trimmed}”`, route: `/cards?q=${encodeURIComponent(trimmed)}`, search: true },
  ];
}

export const wrapIndex = (i, n) => (n === 0 ? 0 : (i + n) % n);
