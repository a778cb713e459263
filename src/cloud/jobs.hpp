#pragma once
// The frame of the eight cloud commands: the sign-in check (a blank token or user id, or one with
// control characters, is refused with the command's sign-in text before anything runs), the build's
// service settings, one cloud job at a time in the process (a second waits for the first), a database
// connection of the job's own, a cancel flag of the job's own (cancel_cloud_job), and the account the
// bookkeeping belongs to: a job for another user id
// than the one remembered starts that account's first sync instead of mixing two accounts.
#include <string>

#include "cloud/choices.hpp"
#include "cloud/first_sync.hpp"
#include "core/state.hpp"

namespace tcg::cloud {

// The build's service address and anonymous key (both empty in a build without cloud sync).
struct CloudSettings {
  std::string api;
  std::string anon_key;
  DownloadLimits limits = {};
};

inline constexpr std::string_view kSignInBeforeSyncing = "Sign in before syncing.";
inline constexpr std::string_view kSignInFirst = "Sign in first.";

// Binds the bookkeeping to `user_id` (see above).
Status bind_account(db::Connection& conn, const std::string& user_id);

Result<FirstSyncStatus> run_first_sync_check(AppState& state, const CloudSettings& s, const std::string& token,
                                             const std::string& user);
Result<SyncSummary> run_use_cloud_copy(AppState& state, const CloudSettings& s, const std::string& token,
                                       const std::string& user);
Result<PushSummary> run_use_this_device(AppState& state, const CloudSettings& s, const std::string& token,
                                        const std::string& user);
Result<MergeReport> run_merge(AppState& state, const CloudSettings& s, const std::string& token,
                              const std::string& user);
Status run_erase_cloud(AppState& state, const CloudSettings& s, const std::string& token, const std::string& user);
Status run_account_delete(AppState& state, const CloudSettings& s, const std::string& token, const std::string& user);
Result<PushSummary> run_push(AppState& state, const CloudSettings& s, const std::string& token,
                             const std::string& user);
Result<SyncSummary> run_pull(AppState& state, const CloudSettings& s, const std::string& token,
                             const std::string& user);

// The number of cloud jobs waiting for the running one to end (for tests).
size_t cloud_jobs_waiting();

// Tells the running cloud job to stop: its request in flight ends within about a second and the job
// fails with kSyncCancelled (a pull changes nothing; of a push, the batches the cloud already took stay
// there and, not recorded as sent, go again with the next push). False when no job is running. Jobs that start later are not affected.
bool cancel_cloud_job();

// The refusal of pull and push while the first-sync choice is open.
std::string first_sync_refusal(const FirstSyncStatus& status);

}  // namespace tcg::cloud
