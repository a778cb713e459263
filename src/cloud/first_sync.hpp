#pragma once
// The first sync of a device: whether it is one (both cursors still the epoch and no choice made), the
// two sides' row counts, and the keep-both merge, which gives local rows the uid of the cloud row that
// names the same thing (natural keys), marks the choice made and pulls.
#include "cloud/pull.hpp"

namespace tcg::cloud {

struct FirstSyncStatus {
  bool first_sync = false;
  uint64_t local_rows = 0;
  uint64_t remote_rows = 0;
  bool needs_choice = false;
};
void to_json(Json& j, const FirstSyncStatus& s);

struct MergeReport {
  uint64_t matched = 0;
  uint64_t considered = 0;
  SyncSummary pulled;
};
void to_json(Json& j, const MergeReport& r);

Result<FirstSyncStatus> first_sync_check(db::Connection& conn, const CloudAccess& access);
Result<MergeReport> merge_first_sync(db::Connection& conn, const CloudAccess& access);

}  // namespace tcg::cloud
