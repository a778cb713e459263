/*
 * Runs each cloud operation as a job that has the process's cloud work to itself. Every run_
 * function goes through run_job, which checks the input, waits for the mutex, resets the cancel
 * state, opens a connection, binds the account and then calls the operation. Push and pull also
 * require that the first-sync choice is settled. The cancel and running flags are atomics, so
 * cancel_cloud_job can act without the mutex that the running job holds.
 */
#include "cloud/jobs.hpp"

#include <atomic>
#include <mutex>

#include "base/guarded_job.hpp"
#include "base/text.hpp"
#include "db/connection.hpp"

namespace tcg::cloud {

namespace {

// One cloud job at a time: two jobs interleaving a push with a reset, say, would record cursors for
// rows the other just removed.
std::mutex& job_mutex() {
  static std::mutex m;
  return m;
}
std::atomic<size_t> waiting_jobs{0};
// The running job's cancel flag, cleared as each job starts; `job_running` under the job mutex's hold.
std::atomic<bool> cancel_flag{false};
std::atomic<bool> job_running{false};

// Trimming serves only the blank test; the text itself is passed on unchanged, with any spaces
// around it.
bool signed_in(const std::string& text) {
  if (unicode::trim(text).empty()) return false;
  for (char c : text) {
    // Where char is signed, byte 0xC3 would be -61 and count as a control character; as unsigned
    // it is 195 and passes.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

// The result type is that of the work, so one frame serves both Status and Result operations; the
// refusals convert to either.
template <class F>
auto run_job(AppState& state, const CloudSettings& settings, std::string_view refusal, const std::string& token,
             const std::string& user, F&& work)
    -> decltype(work(std::declval<db::Connection&>(), std::declval<const CloudAccess&>())) {
  if (!signed_in(token) || !signed_in(user)) return AppError::invalid_input(std::string(refusal));
  if (settings.api.empty() || settings.anon_key.empty()) {
    return AppError::message("cloud sync is not configured for this build");
  }
  TCG_ASSIGN(std::string base, checked_base_address(settings.api));
  const CloudAccess access{base, settings.anon_key, token, user, settings.limits, &cancel_flag};
  // Counts only jobs blocked on the mutex: with one running and two behind it, the value is 2.
  ++waiting_jobs;
  std::unique_lock hold(job_mutex());
  --waiting_jobs;
  // Cleared only once the mutex is held, or a waiting job would wipe a cancel meant for the
  // running one. It comes before job_running is set, so a cancel accepted for this job is not
  // lost.
  cancel_flag = false;
  job_running = true;
  // Declared after the lock, so it is destroyed first: job_running turns false before the next job
  // can enter and set it. This holds on every way out, failures included.
  struct Ended {
    ~Ended() { job_running = false; }
  } ended;
  return run_guarded_job("sync task", [&]() -> decltype(work(std::declval<db::Connection&>(), access)) {
    TCG_ASSIGN(auto conn, db::open_connection(state.db_path()));
    // Must precede the work, which would otherwise read the cursors of the account bound before.
    TCG_TRY(bind_account(conn, user));
    return work(conn, access);
  });
}

// Pull and push wait for the first-sync choice.
Status require_choice_made(db::Connection& conn, const CloudAccess& access) {
  // Asks the cloud for a count only while both cursors are at the epoch and no choice is recorded,
  // so later pulls and pushes pay no extra request.
  TCG_ASSIGN(FirstSyncStatus status, first_sync_check(conn, access));
  if (status.needs_choice) return AppError::invalid_input(first_sync_refusal(status));
  return ok();
}

}  // namespace

size_t cloud_jobs_waiting() { return waiting_jobs.load(); }

// Only asks: true means the flag was set, not that the job has already ended.
bool cancel_cloud_job() {
  if (!job_running) return false;
  cancel_flag = true;
  return true;
}

std::string first_sync_refusal(const FirstSyncStatus& status) {
  return "This device already holds " + std::to_string(status.local_rows) +
         " item(s), and your account already holds " + std::to_string(status.remote_rows) +
         " in the cloud. Syncing now would add one to the other rather than matching them up, leaving two of "
         "everything. Choose which copy to keep first.";
}

Status bind_account(db::Connection& conn, const std::string& user_id) {
  const std::string bound = sync_state_get(conn, "account_user_id", "");
  if (bound == user_id) return ok();
  // The reset and the new id are committed together. If "u1" is bound and "u2" arrives, a failure
  // midway leaves "u1" bound with its own cursors.
  TCG_ASSIGN(auto tx, db::Transaction::begin(conn));
  if (!bound.empty()) {
    // Another account signed in on this device: its sync starts from the beginning, with the
    // first-sync question, instead of continuing the previous account's cursors.
    TCG_TRY(reset_sync_bookkeeping(conn));
    TCG_TRY(sync_state_remove(conn, "first_sync_resolved"));
  }
  TCG_TRY(sync_state_set(conn, "account_user_id", user_id));
  return tx.commit();
}

Result<FirstSyncStatus> run_first_sync_check(AppState& state, const CloudSettings& s, const std::string& token,
                                             const std::string& user) {
  return run_job(state, s, kSignInBeforeSyncing, token, user, first_sync_check);
}
Result<SyncSummary> run_use_cloud_copy(AppState& state, const CloudSettings& s, const std::string& token,
                                       const std::string& user) {
  return run_job(state, s, kSignInBeforeSyncing, token, user, use_cloud_copy);
}
// Does not call require_choice_made, since this operation is itself one of the answers to that
// question.
Result<PushSummary> run_use_this_device(AppState& state, const CloudSettings& s, const std::string& token,
                                        const std::string& user) {
  return run_job(state, s, kSignInBeforeSyncing, token, user, use_this_device);
}
Result<MergeReport> run_merge(AppState& state, const CloudSettings& s, const std::string& token,
                              const std::string& user) {
  return run_job(state, s, kSignInBeforeSyncing, token, user, merge_first_sync);
}
Status run_erase_cloud(AppState& state, const CloudSettings& s, const std::string& token, const std::string& user) {
  return run_job(state, s, kSignInFirst, token, user, erase_cloud_copy);
}
Status run_account_delete(AppState& state, const CloudSettings& s, const std::string& token, const std::string& user) {
  return run_job(state, s, kSignInFirst, token, user, delete_cloud_account);
}
Result<PushSummary> run_push(AppState& state, const CloudSettings& s, const std::string& token,
                             const std::string& user) {
  // The check runs inside the job, so no other cloud job can come between it and the push.
  return run_job(state, s, kSignInBeforeSyncing, token, user,
                 [](db::Connection& conn, const CloudAccess& access) -> Result<PushSummary> {
                   TCG_TRY(require_choice_made(conn, access));
                   return push_changes(conn, access);
                 });
}
Result<SyncSummary> run_pull(AppState& state, const CloudSettings& s, const std::string& token,
                             const std::string& user) {
  return run_job(state, s, kSignInBeforeSyncing, token, user,
                 [](db::Connection& conn, const CloudAccess& access) -> Result<SyncSummary> {
                   TCG_TRY(require_choice_made(conn, access));
                   return pull_changes(conn, access);
                 });
}

}  // namespace tcg::cloud
