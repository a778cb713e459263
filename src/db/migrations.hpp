#pragma once
// The schema of tallowmere.db and the numbered steps that bring any earlier version of it to
// kSchemaVersion. The stored version is SQLite's user_version.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"

namespace tcg::db {

inline constexpr int64_t kSchemaVersion = 29;

// The tables synchronised with the cloud account, in the order they are prepared and pushed. Each has
// uid and updated_at columns kept by triggers, and leaves a tombstone in sync_tombstones on delete.
inline constexpr std::array<std::string_view, 7> kSyncedTables = {
    "collection_items", "decks", "deck_cards", "deck_categories", "wishlist_items", "sealed_items", "games"};
// The synced tables whose rows belong to a deck (deck_id -> decks.id); they carry the deck's uid in
// deck_uid.
inline constexpr std::array<std::string_view, 3> kDeckChildTables = {"deck_cards", "deck_categories", "games"};

// Brings the database to kSchemaVersion: runs every step above the stored version in order, then
// writes kSchemaVersion (also over a stored version above it). A failed step writes no version, so
// the next start retries from the same step; every step can be repeated after a partial run.
Status run_migrations(Connection& conn);

// As run_migrations, but stops after step `target` (1..kSchemaVersion) and writes `target`. Builds
// databases of earlier versions for the migration tests.
Status run_migrations_to(Connection& conn, int64_t target);

// Compares the schema objects of `conn` (tables, indexes, triggers and views, each by type, name, table
// and SQL text; SQLite's own objects aside) with those that the steps up to `version` create in a new
// database. Returns the first difference ("unknown trigger `x`", "`deck_cards` is a view, not a table",
// "table `decks` differs", "index `y` is missing"), or nullopt when they are the same. Picks up every
// step of kSteps, so a new migration needs nothing here.
Result<std::optional<std::string>> schema_difference(Connection& conn, int64_t version);

// True when `table` has a column named `column` (byte for byte). `table` must be one of our own table
// names: it is written into the statement.
Result<bool> column_exists(Connection& conn, std::string_view table, std::string_view column);

}  // namespace tcg::db
