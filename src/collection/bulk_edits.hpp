#pragma once
// Edits of many collection entries at once, for the selections of the collection page. Each runs one
// statement per id (two for the move) in one transaction, so a selection changes completely or not at
// all. Ids are not looked up or made unique: an unknown id changes nothing and counts nothing, an id
// given twice is applied twice. The callers answer an empty id list with 0 before touching the database.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// The argument of bulk_update_collection: an absent member leaves that column of every entry as it is.
struct BulkCollectionEdit {
  std::vector<int64_t> ids;
  std::optional<std::string> condition;  // stored as given
  std::optional<bool> foil;
  std::optional<std::string> language;
  std::optional<std::string> location;    // an empty text stores an empty text
  std::optional<int64_t> quantity_delta;  // the quantity never falls below 1
};
Status read_json(const Json& v, BulkCollectionEdit& out);

// Each returns the number of rows changed, deleted or moved.
Result<uint64_t> update_entries(db::Connection& conn, const BulkCollectionEdit& edit);
Result<uint64_t> remove_entries(db::Connection& conn, const std::vector<int64_t>& ids);
// Each entry becomes a wishlist entry with its printing, quantity, finish and notes, priority 0 and
// the time `now`, and leaves the collection; an existing wishlist entry of the printing is not merged.
Result<uint64_t> move_entries_to_wishlist(db::Connection& conn, const std::vector<int64_t>& ids,
                                          const std::string& now);
Result<uint64_t> mark_entries_for_trade(db::Connection& conn, const std::vector<int64_t>& ids, bool on);

}  // namespace tcg
