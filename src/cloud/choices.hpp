#pragma once
// The operations that throw one side away: keeping the cloud copy, keeping this device's rows, erasing
// the cloud copy and deleting the account. Each first saves the side it destroys (a failed backup
// refuses the operation, nothing changed) and resets the sync bookkeeping, so the next sync starts over.
#include "cloud/push.hpp"
#include "cloud/pull.hpp"

namespace tcg::cloud {

// Empties sync_tombstones and sync_applied and forgets both cursors and the deferred rows.
Status reset_sync_bookkeeping(db::Connection& conn);

// Downloads the cloud copy first (a failed download changes nothing), saves the local rows, then
// replaces them with the cloud copy in one transaction.
Result<SyncSummary> use_cloud_copy(db::Connection& conn, const CloudAccess& access);
Result<PushSummary> use_this_device(db::Connection& conn, const CloudAccess& access);
Status erase_cloud_copy(db::Connection& conn, const CloudAccess& access);
Status delete_cloud_account(db::Connection& conn, const CloudAccess& access);

}  // namespace tcg::cloud
