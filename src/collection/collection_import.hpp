#pragma once
// Whole collections in and out: the CSV export file, the CSV import (rows matched to printings and
// stored all or nothing) and the import of a pasted card list. Imports only add entries: importing the
// same file twice doubles them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "collection/collection_csv.hpp"
#include "db/sqlite.hpp"

namespace tcg {

struct CsvImportResult {
  uint64_t total_rows = 0;  // rows the reader returned: always imported + unmatched
  uint64_t imported = 0;
  std::vector<std::string> unmatched;  // in file order, duplicates kept; "" for an id-only row
  // Rows left out because their quantity cell said 0 ("not owned"); not part of total_rows.
  uint64_t skipped_zero_quantity = 0;
};
void to_json(Json& j, const CsvImportResult& r);

struct ListImportResult {
  uint64_t imported = 0;
  std::vector<std::string> unmatched;  // in list order, duplicates kept
};
void to_json(Json& j, const ListImportResult& r);

// Stores every parsed row that matches a printing, in one transaction: a database failure stores
// nothing. A row is matched by the first of: its printing id (any game); name, set code and collector
// number; name and set code (newest printing); name alone (newest printing of that name, exactly
// ignoring ASCII case, else folded). Everything but the id is looked up in the active game.
Result<CsvImportResult> import_csv_rows(db::Connection& conn, const CsvCollection& csv, const std::string& now);

// The entries of a pasted card list whose names resolve in the active game, each stored by `insert_sql`
// (?1 the printing, ?2 the quantity, at least 1, ?3 `now`); the others are named in `unmatched`. An
// empty list is InvalidInput "no cards found in the list". One statement each in one transaction that
// is committed also when a statement fails: a failure stops the import, keeps what was stored and is
// returned.
Result<ListImportResult> import_list_entries(db::Connection& conn, std::string_view text, std::string_view insert_sql,
                                             const std::string& now);

// Adds every entry of a pasted card list whose name resolves in the active game as NM, non-foil, "en".
// An empty list is InvalidInput "no cards found in the list". A failure stops the import, keeps what
// was stored and is returned (as import_list_entries).
Result<ListImportResult> import_card_list(db::Connection& conn, std::string_view text, const std::string& now);

// Largest collection CSV file read: far above any real collection (a row is some 100 bytes).
inline constexpr uint64_t kMaxCsvFileBytes = 64ull << 20;

// The whole file as UTF-8 text (read_text_file): a missing or unreadable file, anything but a regular
// file, a file over kMaxCsvFileBytes, or bytes that are not UTF-8, are Io.
Result<std::string> read_csv_file(const std::filesystem::path& path);

}  // namespace tcg
