// Local storage that never throws: a blocked or full store reads as absent
// and drops writes, so a preference never breaks a screen.
export function readStored(key) {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(key, value) {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    /* preference not kept */
  }
}
