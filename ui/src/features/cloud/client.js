// @ts-check
// The one cloud client of the run. Its address and anonymous key are the program's build settings,
// asked of the core once before the interface renders. The session lives in the core, sealed with the
// user's key (sessionStore), never in the web view's own storage, and never comes from the page address.
// The service's library is a chunk of its own, fetched while the first page shows: no page waits for it
// but the ones that speak to the service (through whenCloudClient).
import { cloudClientConfig, cloudSessionGet, cloudSessionRemove, cloudSessionSet } from "./commands.js";

/** @typedef {import("@supabase/supabase-js").SupabaseClient} SupabaseClient */

export const SESSION_KEY = "tm-cloud-session";

// The client's storage: each item goes through the core, which seals it at rest.
export const sessionStore = {
  getItem: (/** @type {string} */ key) => cloudSessionGet(key),
  setItem: async (/** @type {string} */ key, /** @type {string} */ value) => {
    await cloudSessionSet(key, value);
  },
  removeItem: async (/** @type {string} */ key) => {
    await cloudSessionRemove(key);
  },
};

/** @type {SupabaseClient | null} */
let client = null;
/** @type {Promise<SupabaseClient | null> | null} */
let starting = null;
let known = false; // the start has settled

/** Creates the client from the build's settings, once; a build without a cloud service has none. */
export function startCloudClient() {
  starting ??= makeClient().then((made) => {
    known = true;
    return made;
  });
  return starting;
}

/** True once the start has found that this build has no cloud service (the session needs no reading). */
export const noCloudClient = () => known && client === null;

/** The run's client once it is made; null without a cloud service or when it was never started. */
export const whenCloudClient = () => starting ?? Promise.resolve(null);

async function makeClient() {
  let config;
  try {
    config = await cloudClientConfig();
  } catch {
    return null;
  }
  if (!config?.url || !config?.anon_key) return null;
  const { createClient } = await import("@supabase/supabase-js");
  client = createClient(config.url, config.anon_key, {
    auth: {
      storage: sessionStore,
      storageKey: SESSION_KEY,
      persistSession: true,
      autoRefreshToken: true,
      detectSessionInUrl: false,
    },
  });
  return client;
}

/** The run's client, or null before start or without a cloud service. */
export const cloudClient = () => client;
