// @ts-check
// Wrappers of the cloud commands: the sync of this device's own rows with the signed-in account (every
// call but the two local ones carries the session's access token and user id), and the keeping of the
// sign-in session, sealed by the core at rest.
import { defineCommands } from "../../bridge/define.js";

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */

/** @typedef {{ at: string, summary: string }} SyncEvent */
/** @typedef {{ rows: number, tombstones: number, cursor: string, last_push: SyncEvent | null, last_pull: SyncEvent | null }} PendingSync */
/** @typedef {{ first_sync: boolean, local_rows: number, remote_rows: number, needs_choice: boolean }} FirstSyncStatus */
/** @typedef {{ rows: number, tombstones: number, batches: number, cursor: string }} PushSummary */
/**
 * @typedef {{ inserted: number, updated: number, deleted: number, kept_local: number, unchanged: number,
 *   quantity_conflicts: string[], deferred: number, dropped?: number, cursor: string }} SyncSummary
 */
/** @typedef {{ matched: number, considered: number, pulled: SyncSummary }} MergeReport */
/** @typedef {{ url: string, anon_key: string }} CloudClientConfig */

export const COMMANDS = {
  /** @type {Command<[], PendingSync>} */
  syncPending: { name: "sync_pending", args: [] },
  /** @type {Command<[string, string], FirstSyncStatus>} */
  syncFirstSyncCheck: { name: "sync_first_sync_check", args: ["accessToken", "userId"] },
  /** @type {Command<[string, string], PushSummary>} */
  syncPush: { name: "sync_push", args: ["accessToken", "userId"] },
  /** @type {Command<[string, string], SyncSummary>} */
  syncPull: { name: "sync_pull", args: ["accessToken", "userId"] },
  /** @type {Command<[string, string], MergeReport>} */
  syncMerge: { name: "sync_merge", args: ["accessToken", "userId"] },
  /** @type {Command<[string, string], SyncSummary>} */
  syncUseCloudCopy: { name: "sync_use_cloud_copy", args: ["accessToken", "userId"] },
  /** @type {Command<[string, string], PushSummary>} */
  syncUseThisDevice: { name: "sync_use_this_device", args: ["accessToken", "userId"] },
  /** @type {Command<[], null>} */
  syncKeepBoth: { name: "sync_keep_both", args: [] },
  /** @type {Command<[], boolean>} tells the running sync to stop; false when none runs */
  syncCancel: { name: "sync_cancel", args: [] },
  /** @type {Command<[string, string], null>} */
  syncEraseCloud: { name: "sync_erase_cloud", args: ["accessToken", "userId"] },
  /** @type {Command<[string, string], null>} */
  accountDelete: { name: "account_delete", args: ["accessToken", "userId"] },

  /** @type {Command<[], CloudClientConfig>} the cloud service's address and anonymous key of this build */
  cloudClientConfig: { name: "cloud_client_config", args: [] },
  /** @type {Command<[string], string | null>} a stored sign-in session item, opened */
  cloudSessionGet: { name: "cloud_session_get", args: ["key"] },
  /** @type {Command<[string, string], null>} */
  cloudSessionSet: { name: "cloud_session_set", args: ["key", "value"] },
  /** @type {Command<[string], null>} */
  cloudSessionRemove: { name: "cloud_session_remove", args: ["key"] },
};

export const {
  syncPending,
  syncFirstSyncCheck,
  syncPush,
  syncPull,
  syncMerge,
  syncUseCloudCopy,
  syncUseThisDevice,
  syncKeepBoth,
  syncCancel,
  syncEraseCloud,
  accountDelete,
  cloudClientConfig,
  cloudSessionGet,
  cloudSessionSet,
  cloudSessionRemove,
} = defineCommands(COMMANDS);
