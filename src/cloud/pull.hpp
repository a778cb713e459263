#pragma once
// Pull: the cloud rows stored since the pull cursor (less five seconds of overlap), applied to the seven
// synced tables in one transaction: parents before the deck children, newer wins by updated_at (text
// order), a cloud version with the local row's time but other values wins the tie, a tombstone removes a
// row not changed after it, a row that cannot be applied yet (its deck or a referenced card missing, a
// value the local table refuses, or one its column cannot hold as it is: an INTEGER column takes integers
// within 32 bits, a REAL column finite numbers, a TEXT column text; a deck entry at most
// kMaxDeckEntryCopies copies) is deferred. A null in a nullable column with a declared default (a copy's
// condition, finish or language, a wish's priority, a game's pod size) is applied as that default, which
// every page reads, rather than as a null none of them takes. Deferred rows are kept
// under `sync_state` "deferred_rows" and retried first by every later pull, until applied or replaced by
// a newer cloud version of the same row; at most kMaxDeferredRows are kept, the oldest given up first.
// A row whose uid holds a NUL is refused outright. Rows given up either way are counted as dropped.
//
// The quantity rule: when a newer cloud version meets a local row with changes not yet pushed, the larger
// local quantity is kept, noted, and the row stays a pending local change (stamped now), so the other
// devices receive the kept quantity. An untouched local copy simply takes the cloud's quantity.
#include <string>
#include <vector>

#include "cloud/rest_client.hpp"

namespace tcg::cloud {

struct SyncSummary {
  uint64_t inserted = 0, updated = 0, deleted = 0, kept_local = 0, unchanged = 0;
  std::vector<std::string> quantity_conflicts;
  uint64_t deferred = 0;
  uint64_t dropped = 0;
  std::string cursor;
};
void to_json(Json& j, const SyncSummary& s);

enum class ApplyOutcome { Inserted, Updated, Deleted, KeptLocal, Unchanged, Deferred, Refused };

inline constexpr size_t kMaxDeferredRows = 100000;

// Applies one cloud row; may append a quantity note.
Result<ApplyOutcome> apply_remote_row(db::Connection& conn, const RemoteRow& row, std::vector<std::string>& notes);

// The deck children after every other row, each group in arrival order.
std::vector<const RemoteRow*> parents_first(const std::vector<RemoteRow>& rows);

// The download point of a stored pull cursor: five seconds before it, in the sync form.
Result<std::string> download_point(db::Connection& conn, std::string_view cursor);

// Applies downloaded rows (and the remembered deferred ones) in one transaction, a savepoint when the
// caller holds one, and moves the pull cursor. Does not record the event: see pull_event_text.
Result<SyncSummary> apply_pulled(db::Connection& conn, const std::vector<RemoteRow>& rows);
std::string pull_event_text(const SyncSummary& s);

Result<SyncSummary> pull_changes(db::Connection& conn, const CloudAccess& access);

}  // namespace tcg::cloud
