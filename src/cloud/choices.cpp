/*
 * Carries out the operations that discard one side of the sync. A failing step returns at once, so
 * the order matters: the backup precedes the destructive step, and the bookkeeping reset follows
 * it. use_cloud_copy does its local work inside one batch, while the others change the cloud first
 * and the local sync state afterwards. Keeping one side sets first_sync_resolved; erasing the
 * cloud copy or deleting the account removes it.
 */
#include "cloud/choices.hpp"

#include "cloud/safety_backup.hpp"
#include "db/collection_batch.hpp"

namespace tcg::cloud {

namespace {

// The deck children first, then the other tables in their usual order.
constexpr std::array<std::string_view, 7> kDeletionOrder = {
    "deck_cards", "deck_categories", "games", "collection_items", "decks", "wishlist_items", "sealed_items"};

// The text promises that nothing was changed, so callers may use it only before their first
// destructive write. With "of the cloud copy" it reads "the safety backup of the cloud copy could
// not be written".
AppError backup_refusal(std::string_view before, const AppError& cause) {
  return AppError::message("the safety backup " + std::string(before) +
                           " could not be written, so nothing was changed: " + cause.display());
}

Status backup_cloud_or_refuse(db::Connection& conn, const CloudAccess& access, std::string_view label,
                              std::string_view before) {
  auto backup = backup_cloud_snapshot(conn, access, label);
  if (!backup.ok()) return backup_refusal(before, backup.error());
  return ok();
}

}  // namespace

// Opens no transaction itself: use_cloud_copy and bind_account call it inside theirs. It leaves
// first_sync_resolved and account_user_id alone, so each caller decides about the choice.
Status reset_sync_bookkeeping(db::Connection& conn) {
  TCG_TRY(conn.exec("DELETE FROM sync_tombstones"));
  TCG_TRY(conn.exec("DELETE FROM sync_applied"));
  for (std::string_view key : {"push_cursor", "push_cursor_uid", "pull_cursor", "deferred_rows"}) {
    TCG_TRY(sync_state_remove(conn, key));
  }
  return ok();
}

Result<SyncSummary> use_cloud_copy(db::Connection& conn, const CloudAccess& access) {
  TCG_ASSIGN(auto rows, fetch_remote_rows(access, kEpochCursor));
  if (auto backup = backup_local_snapshot(conn, "before-keeping-cloud-copy"); !backup.ok()) {
    return backup_refusal("of this device's data", backup.error());
  }
  // The whole collection goes and the cloud's comes: the portfolio's sums are fixed once, at the end.
  TCG_ASSIGN(auto tx, db::CollectionBatch::begin(conn));
  for (std::string_view table : kDeletionOrder) TCG_TRY(conn.exec("DELETE FROM " + std::string(table)));
  // Has to run before apply_pulled, which fills sync_applied and sets pull_cursor again and would
  // otherwise also retry the old deferred rows.
  TCG_TRY(reset_sync_bookkeeping(conn));
  TCG_TRY(sync_state_set(conn, "first_sync_resolved", "1"));
  TCG_ASSIGN(SyncSummary summary, apply_pulled(conn, rows));
  TCG_TRY(tx.commit());
  if (!rows.empty()) record_sync_event(conn, "last_pull", pull_event_text(summary));
  return summary;
}

Result<PushSummary> use_this_device(db::Connection& conn, const CloudAccess& access) {
  TCG_TRY(backup_cloud_or_refuse(conn, access, "before-keeping-this-device", "of the cloud copy"));
  TCG_TRY(delete_cloud_rows(access));
  TCG_TRY(reset_sync_bookkeeping(conn));
  // Set before the push, so if that push fails, a later run_push is not held back by the
  // first-sync question.
  TCG_TRY(sync_state_set(conn, "first_sync_resolved", "1"));
  return push_changes(conn, access);
}

Status erase_cloud_copy(db::Connection& conn, const CloudAccess& access) {
  TCG_TRY(backup_cloud_or_refuse(conn, access, "before-erasing-cloud", "of the cloud copy"));
  TCG_TRY(delete_cloud_rows(access));
  TCG_TRY(reset_sync_bookkeeping(conn));
  return sync_state_remove(conn, "first_sync_resolved");
}

Status delete_cloud_account(db::Connection& conn, const CloudAccess& access) {
  TCG_TRY(backup_cloud_or_refuse(conn, access, "before-deleting-account", "of the cloud copy"));
  TCG_TRY(call_delete_own_account(access));
  TCG_TRY(reset_sync_bookkeeping(conn));
  return sync_state_remove(conn, "first_sync_resolved");
}

}  // namespace tcg::cloud
