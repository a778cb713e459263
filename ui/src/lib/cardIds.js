// Printing ids the core can have assigned: a Magic uuid, or another game's
// prefixed id. Anything else never reaches the image cache command, which
// uses the id as a file name.
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const PREFIXED = /^(yugioh|lorcana|pokemon):[A-Za-z0-9._-]+$/;

export function isKnownPrintingId(id) {
  if (typeof id !== "string") return false;
  if (UUID.test(id)) return true;
  const m = PREFIXED.exec(id);
  if (!m) return false;
  const rest = id.slice(m[1].length + 1);
  return rest !== "." && rest !== ".." && !rest.includes("..");
}
