#include "collection/collection_import.hpp"

#include <optional>
#include <system_error>
#include <unordered_map>

#include "base/fs.hpp"
#include "base/text.hpp"
#include "catalog/card_names.hpp"
#include "collection/card_list.hpp"
#include "core/games.hpp"
#include "db/collection_batch.hpp"

namespace tcg {

namespace fs = std::filesystem;

void to_json(Json& j, const CsvImportResult& r) {
  write_record(j, "total_rows", r.total_rows, "imported", r.imported, "unmatched", r.unmatched, "skipped_zero_quantity",
               r.skipped_zero_quantity);
}

void to_json(Json& j, const ListImportResult& r) { write_record(j, "imported", r.imported, "unmatched", r.unmatched); }

namespace {

// The printings of one game keyed for the CSV match steps, read once per import: a file of thousands
// of rows would otherwise scan the catalogue several times per row (names are compared without regard
// to ASCII case, which no index of card_printings serves). The keys give the same answers as the
// lookups they stand for: "name = ? COLLATE NOCASE" compares ASCII-lower-cased bytes, the folded step
// of resolve_card_id_by_name compares fold(name), and "newest" is the largest released_at, undated last.
class PrintingMatcher {
 public:
  static Result<PrintingMatcher> load(db::Connection& conn, const std::string& game) {
    TCG_ASSIGN(
        db::Statement st,
        conn.prepare(
            "SELECT scryfall_id, name, set_code, collector_number, released_at FROM card_printings WHERE game = ?1"));
    st.bind(1, game);
    PrintingMatcher m;
    // A printing without a text id or name (a catalogue written by hand) is passed over, not a failure.
    TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
      if (row.column_type(0) != db::ValueType::Text || row.column_type(1) != db::ValueType::Text) return ok();
      Printing p{row.get_text(0), row.get_opt_text(4)};
      std::string name = ascii_lower(row.get_text_view(1));
      keep_newest(m.by_name_, name, p);
      keep_newest(m.by_folded_name_, fold_text(row.get_text_view(1)), p);
      if (row.column_type(2) != db::ValueType::Text) return ok();
      std::string name_set = name + '\x1f' + ascii_lower(row.get_text_view(2));
      keep_newest(m.by_name_set_, name_set, p);
      if (row.column_type(3) == db::ValueType::Text)
        m.by_name_set_number_.try_emplace(name_set + '\x1f' + row.get_text(3), p.id);
      return ok();
    }));
    return m;
  }

  std::optional<std::string> by_set_and_number(const std::string& name, const std::string& set,
                                               const std::string& number) const {
    auto it = by_name_set_number_.find(ascii_lower(name) + '\x1f' + ascii_lower(set) + '\x1f' + number);
    return it == by_name_set_number_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::optional<std::string> by_set(const std::string& name, const std::string& set) const {
    return find(by_name_set_, ascii_lower(name) + '\x1f' + ascii_lower(set));
  }
  std::optional<std::string> by_name(const std::string& name) const {
    if (auto id = find(by_name_, ascii_lower(name))) return id;
    return find(by_folded_name_, fold_text(name));
  }

 private:
  struct Printing {
    std::string id;
    std::optional<std::string> released_at;
  };
  using Newest = std::unordered_map<std::string, Printing>;

  static void keep_newest(Newest& map, std::string key, const Printing& p) {
    auto [it, inserted] = map.try_emplace(std::move(key), p);
    if (!inserted && p.released_at && (!it->second.released_at || *p.released_at > *it->second.released_at))
      it->second = p;
  }
  static std::optional<std::string> find(const Newest& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? std::nullopt : std::optional<std::string>(it->second.id);
  }

  Newest by_name_, by_folded_name_, by_name_set_;
  std::unordered_map<std::string, std::string> by_name_set_number_;
};

// The printing id of a row by the first match step that yields one.
Result<std::optional<std::string>> match_row(db::Connection& conn, const CsvCollectionRow& row,
                                             std::optional<PrintingMatcher>& matcher, const std::string& game) {
  if (row.scryfall_id) {
    TCG_ASSIGN(db::Statement * by_id, conn.cached("SELECT scryfall_id FROM card_printings WHERE scryfall_id = ?1"));
    by_id->bind(1, *row.scryfall_id);
    auto found = by_id->step();
    std::optional<std::string> id;
    if (found.ok() && *found) id = by_id->get_opt_text(0);
    by_id->reset();
    if (id) return id;
  }
  if (!matcher) {
    TCG_ASSIGN(PrintingMatcher loaded, PrintingMatcher::load(conn, game));
    matcher = std::move(loaded);
  }
  if (row.set_code && row.collector_number)
    if (auto id = matcher->by_set_and_number(row.name, *row.set_code, *row.collector_number)) return id;
  if (row.set_code)
    if (auto id = matcher->by_set(row.name, *row.set_code)) return id;
  return matcher->by_name(row.name);
}

}  // namespace

Result<CsvImportResult> import_csv_rows(db::Connection& conn, const CsvCollection& csv, const std::string& now) {
  TCG_ASSIGN(db::CollectionBatch tx, db::CollectionBatch::begin(conn));
  TCG_ASSIGN(
      db::Statement insert,
      conn.prepare(
          "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, purchase_price, notes, "
          "location, added_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  const std::string game = active_game_id(conn);
  std::optional<PrintingMatcher> matcher;
  CsvImportResult result;
  result.total_rows = csv.rows.size();
  result.skipped_zero_quantity = csv.zero_quantity_rows;
  for (const auto& row : csv.rows) {
    TCG_ASSIGN(std::optional<std::string> id, match_row(conn, row, matcher, game));
    if (!id) {
      result.unmatched.push_back(row.name);
      continue;
    }
    TCG_TRY(insert.execute(*id, row.quantity, row.condition, row.foil, row.language, row.purchase_price, row.notes,
                           row.location, now));
    ++result.imported;
  }
  TCG_TRY(tx.commit());
  return result;
}

Result<ListImportResult> import_list_entries(db::Connection& conn, std::string_view text, std::string_view insert_sql,
                                             const std::string& now) {
  std::vector<ParsedCardLine> entries = parse_card_list(text);
  if (entries.empty()) return AppError::invalid_input("no cards found in the list");
  const std::string game = active_game_id(conn);
  TCG_ASSIGN(db::Statement insert, conn.prepare(insert_sql));
  // One batch, committed also when an entry fails: what was stored before the failure stays, as if
  // each entry were its own transaction.
  TCG_ASSIGN(db::CollectionBatch batch, db::CollectionBatch::begin(conn));
  ListImportResult result;
  for (const auto& entry : entries) {
    auto id = resolve_card_id_by_name(conn, entry.name, game);
    if (!id) {
      result.unmatched.push_back(entry.name);
      continue;
    }
    if (Status s = insert.execute(*id, std::max<int64_t>(entry.quantity, 1), now); !s.ok()) {
      TCG_TRY(batch.commit());
      return std::move(s).error();
    }
    ++result.imported;
  }
  TCG_TRY(batch.commit());
  return result;
}

Result<ListImportResult> import_card_list(db::Connection& conn, std::string_view text, const std::string& now) {
  return import_list_entries(
      conn, text,
      "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, added_at) "
      "VALUES (?1, ?2, 'NM', 0, 'en', ?3)",
      now);
}

Result<std::string> read_csv_file(const fs::path& path) { return read_text_file(path, kMaxCsvFileBytes); }

}  // namespace tcg
