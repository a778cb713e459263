// One address cache for every card picture of the run, keyed
// "{scryfall_id}:{size}". It is emptied whole before it would pass 3,000
// entries, which bounds memory without bookkeeping.
const MAX_ENTRIES = 3000;
const cache = new Map();

export const imageKey = (id, size) => `${id}:${size}`;

export function cachedAddress(key) {
  return cache.get(key);
}

export function rememberAddress(key, address) {
  if (cache.size > MAX_ENTRIES) cache.clear();
  cache.set(key, address);
}

export const cacheSize = () => cache.size;
