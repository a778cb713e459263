#pragma once
// Saved copies of a deck's card list (printing, category, quantity per row) that can be named, listed,
// restored and deleted. Versions stay on this device.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

struct DeckVersion {
  int64_t id = 0;
  std::string name;
  int64_t card_count = 0;
  std::string created_at;
};
void to_json(Json& j, const DeckVersion& version);

namespace decks {

// Stores the deck's rows as a snapshot; a blank name becomes "Snapshot {UTC date}". The new version's
// id. A deck id without a deck is the database's foreign-key error.
Result<int64_t> save_deck_version(db::Connection& conn, int64_t deck_id, std::string_view name, std::string_view now);
// The deck's versions, newest first.
Result<std::vector<DeckVersion>> list_deck_versions(db::Connection& conn, int64_t deck_id);
// Replaces the deck's rows by the snapshot's, with the colour-identity refresh, in one transaction.
// NotFound "version {id}"; a snapshot that does not read is a Serialization error.
Status restore_deck_version(db::Connection& conn, int64_t version_id, std::string_view now);
Status delete_deck_version(db::Connection& conn, int64_t version_id);

}  // namespace decks

}  // namespace tcg
