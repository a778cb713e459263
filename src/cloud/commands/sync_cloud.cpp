/*
 * Connects the cloud operations to the command table. The commands that talk to the cloud only add
 * the build's settings and hand over to the run_ functions, where sign-in checks, waiting and the
 * job's connection are handled. sync_pending and sync_keep_both instead lock the shared connection
 * from AppState, and sync_cancel needs no connection.
 */
#include "cloud/commands/sync_cloud.hpp"

#include "cloud/jobs.hpp"
#include "core/config.hpp"

namespace tcg {

namespace {

// Filled by position, so the address must stay before the key, as CloudSettings declares them;
// limits keeps its default. If either text is empty, run_job refuses every job.
cloud::CloudSettings build_settings() { return {config::kCloudApi, config::kCloudAnonKey}; }

Result<cloud::FirstSyncStatus> sync_first_sync_check(AppState& state, std::string token, std::string user) {
  return cloud::run_first_sync_check(state, build_settings(), token, user);
}
Result<cloud::SyncSummary> sync_use_cloud_copy(AppState& state, std::string token, std::string user) {
  return cloud::run_use_cloud_copy(state, build_settings(), token, user);
}
Result<cloud::PushSummary> sync_use_this_device(AppState& state, std::string token, std::string user) {
  return cloud::run_use_this_device(state, build_settings(), token, user);
}
Result<cloud::MergeReport> sync_merge(AppState& state, std::string token, std::string user) {
  return cloud::run_merge(state, build_settings(), token, user);
}
Status sync_erase_cloud(AppState& state, std::string token, std::string user) {
  return cloud::run_erase_cloud(state, build_settings(), token, user);
}
Status account_delete(AppState& state, std::string token, std::string user) {
  return cloud::run_account_delete(state, build_settings(), token, user);
}
Result<cloud::PushSummary> sync_push(AppState& state, std::string token, std::string user) {
  return cloud::run_push(state, build_settings(), token, user);
}
Result<cloud::SyncSummary> sync_pull(AppState& state, std::string token, std::string user) {
  return cloud::run_pull(state, build_settings(), token, user);
}

Result<cloud::PendingSync> sync_pending(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return cloud::pending_changes(*db);
}

// True when a running cloud job was told to stop (see cancel_cloud_job).
Result<bool> sync_cancel(AppState&) { return cloud::cancel_cloud_job(); }

// Only records the choice: no uids are matched and nothing is pulled, unlike sync_merge. From then
// on first_sync_check reports no open choice, so push and pull go ahead.
Status sync_keep_both(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return cloud::sync_state_set(*db, "first_sync_resolved", "1");
}

}  // namespace

// The eight cloud jobs go through the table's queue: one runs at a time, and those waiting hold no worker
// thread, so a slow cloud leaves every other command of the pool free.
void register_sync_cloud_commands(CommandTable& table) {
  // Arguments reach the handlers by position and both are strings, so a swapped pair would still
  // compile.
  const auto token = arg<std::string>("accessToken");
  const auto user = arg<std::string>("userId");
  table.queued("account_delete", &account_delete, token, user);
  table.queued("sync_erase_cloud", &sync_erase_cloud, token, user);
  table.queued("sync_first_sync_check", &sync_first_sync_check, token, user);
  table.queued("sync_merge", &sync_merge, token, user);
  table.queued("sync_pull", &sync_pull, token, user);
  table.queued("sync_push", &sync_push, token, user);
  table.queued("sync_use_cloud_copy", &sync_use_cloud_copy, token, user);
  table.queued("sync_use_this_device", &sync_use_this_device, token, user);
  table.sync("sync_pending", &sync_pending).stores_nothing();
  table.sync("sync_keep_both", &sync_keep_both);
  // Kept out of the queue, since a queued cancel would wait for the very job it is meant to stop.
  table.sync("sync_cancel", &sync_cancel);
}

}  // namespace tcg
