#pragma once
// Push: every local change not yet in the cloud, sent as upserts in (updated_at, uid) order in batches
// of 500, then the push cursor moved to the last item and each sent version recorded as what the cloud
// holds. A row is pending when its version is not the one recorded for it in `sync_applied` and it lies
// after the push cursor, or when the cloud is recorded holding another version of it (a version this
// device kept over the cloud's). Deletions are the tombstones after the cursor.
#include <optional>
#include <string>

#include "cloud/rest_client.hpp"

namespace tcg::cloud {

struct PushSummary {
  int64_t rows = 0;
  int64_t tombstones = 0;
  int64_t batches = 0;
  std::string cursor;
};
void to_json(Json& j, const PushSummary& s);

struct PendingSync {
  int64_t rows = 0;
  int64_t tombstones = 0;
  std::string cursor;
  std::optional<SyncEvent> last_push;
  std::optional<SyncEvent> last_pull;
};
void to_json(Json& j, const PendingSync& p);

Result<PushSummary> push_changes(db::Connection& conn, const CloudAccess& access);
// What the next push would send, without any request.
Result<PendingSync> pending_changes(db::Connection& conn);

// "sent 3 change(s)", "sent 2 deletion(s)", "sent 3 change(s) and 2 deletion(s)".
std::string push_event_text(int64_t rows, int64_t tombstones);

}  // namespace tcg::cloud
