#include "db/derived_tables.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "db/stored_sums.hpp"

namespace tcg::db {

namespace {

// Removes the rows of cards without printings, then writes the rows that are new or point elsewhere,
// so the triggers on default_printing fire for real changes only.
constexpr const char* kDropDefaultPrintings = R"sql(
DELETE FROM default_printing WHERE oracle_id NOT IN (SELECT oracle_id FROM card_printings);
)sql";
// The printings' rows are written in the order of the cards' ids.
const std::string kWriteDefaultPrintings = "\nINSERT INTO default_printing (oracle_id, scryfall_id)\n" +
                                           std::string(default_printing_rows_sql()) +
                                           "\nON CONFLICT(oracle_id) DO UPDATE SET scryfall_id = excluded.scryfall_id\n"
                                           "WHERE default_printing.scryfall_id IS NOT excluded.scryfall_id;\n";

const std::string kRebuildOraclePriceFallback =
    "\nDELETE FROM oracle_price_fallback;\nINSERT INTO oracle_price_fallback (oracle_id, usd, usd_foil, eur)\n" +
    std::string(oracle_price_fallback_rows_sql()) + ";\n";

constexpr const char* kRefreshCardSortPrices = R"sql(
UPDATE cards SET sort_usd = s.usd, sort_eur = s.eur, sort_tix = s.tix
FROM (SELECT c.oracle_id, l.usd, l.eur, l.tix
      FROM cards c JOIN printing_listing l ON l.scryfall_id = c.default_scryfall_id) AS s
WHERE cards.oracle_id = s.oracle_id
  AND (cards.sort_usd, cards.sort_eur, cards.sort_tix) IS NOT (s.usd, s.eur, s.tix);
)sql";

// The sliced rebuild of the fallback prices and the cards' sort prices, one statement each for the
// cards whose id is in [?1, ?2): the text before the upper bound and after it (the last slice has none).
struct SliceSql {
  const char* head;
  const char* tail;
};
constexpr SliceSql kSliceSql[] = {
    {"DELETE FROM oracle_price_fallback WHERE oracle_id >= ?1", ""},
    {R"sql(INSERT INTO oracle_price_fallback (oracle_id, usd, usd_foil, eur)
SELECT o.oracle_id, MIN(p.usd), MIN(p.usd_foil), MIN(p.eur)
FROM card_printings o
JOIN prices p ON p.scryfall_id = o.scryfall_id
WHERE (p.usd IS NOT NULL OR p.eur IS NOT NULL) AND o.oracle_id >= ?1)sql",
     " GROUP BY o.oracle_id"},
    {R"sql(UPDATE cards SET sort_usd = s.usd, sort_eur = s.eur, sort_tix = s.tix
FROM (SELECT c.oracle_id, l.usd, l.eur, l.tix
      FROM cards c JOIN printing_listing l ON l.scryfall_id = c.default_scryfall_id
      WHERE c.oracle_id >= ?1)sql",
     R"sql() AS s
WHERE cards.oracle_id = s.oracle_id
  AND (cards.sort_usd, cards.sort_eur, cards.sort_tix) IS NOT (s.usd, s.eur, s.tix))sql"},
};

// Card ids per slice: a slice of the collector-size catalogue holds the write lock for some
// milliseconds.
constexpr int64_t kCardsPerSlice = 500;
// SQLite's lock has no queue: a writer waiting in its busy handler retries after growing pauses, and a
// next slice begun at once would take the lock again before it. So after each slice the rebuild leaves
// the lock free for as long as the slice held it (within these bounds).
constexpr auto kMinSliceGap = std::chrono::milliseconds(2);
constexpr auto kMaxSliceGap = std::chrono::milliseconds(50);

// The names are folded here, into a temporary table, and stored by one statement: the trigram index
// writes its new entries once per statement, so one statement per name would cost a flush each.
constexpr const char* kStoreFoldedNames = R"sql(
UPDATE card_printings SET name_folded = f.name_folded FROM temp.folded_names f WHERE card_printings.rowid = f.printing;
DELETE FROM temp.folded_names;
)sql";

constexpr const char* kStoreFoldedCardNames = R"sql(
UPDATE cards SET name_folded = f.name_folded, name_ocr_folded = f.name_ocr_folded FROM temp.folded_card_names f
WHERE cards.rowid = f.card;
DELETE FROM temp.folded_card_names;
)sql";

// The store of the cards' facts: the text before and after the row of the card's printing count and
// shared folded name.
constexpr const char* kStoreCardFactsHead = R"sql(
UPDATE cards SET name_folded = COALESCE(cards.name_folded, f.name_folded),
  name_ocr_folded = COALESCE(cards.name_ocr_folded, f.name_ocr_folded),
  legal_formats = COALESCE(cards.legal_formats, f.legal_formats),
  (printing_count, printings_name_folded) = ()sql";
constexpr const char* kStoreCardFactsTail = R"sql()
FROM temp.card_facts f WHERE cards.rowid = f.card;
DELETE FROM temp.card_facts;
)sql";

// A card's printing count and the folded name all its printings share (NULL when they differ, one is
// not folded or there is none).
constexpr const char* kPrintingFactsOfCard = R"sql(
SELECT COUNT(*), CASE WHEN COUNT(name_folded) = COUNT(*) AND MIN(name_folded) = MAX(name_folded) THEN MIN(name_folded) END
FROM card_printings WHERE oracle_id = cards.oracle_id)sql";

// The same for every card at once, from one pass over the printings in their stored order and one sort
// (looked up per card, each printing's row would be read at a random place of the table), and the row
// of a card read from it (a card without printings has none: a count of 0 and no shared name).
const std::string kGroupPrintingFacts = R"sql(
CREATE TEMP TABLE IF NOT EXISTS printing_facts (oracle_id TEXT PRIMARY KEY, printing_count INTEGER,
  printings_name_folded) WITHOUT ROWID;
DELETE FROM temp.printing_facts;
INSERT INTO temp.printing_facts (oracle_id, printing_count, printings_name_folded)
)sql" + std::string(printing_facts_rows_sql()) +
                                        ";\n";
constexpr const char* kGroupedPrintingFactsOfCard = R"sql(
SELECT COALESCE(MAX(printing_count), 0), MAX(printings_name_folded) FROM temp.printing_facts
WHERE oracle_id = cards.oracle_id)sql";

// The connection's temporary table `name` with these columns, made when missing and emptied: a rebuild
// fills it and stores its rows with one statement.
Status empty_temp_table(Connection& conn, std::string_view name, std::string_view columns) {
  TCG_TRY(conn.exec("CREATE TEMP TABLE IF NOT EXISTS " + std::string(name) + " (" + std::string(columns) + ")"));
  return conn.exec("DELETE FROM temp." + std::string(name));
}

Status run_atomically(Connection& conn, std::string_view batch) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(conn.exec(batch));
  return tx.commit();
}

}  // namespace

Status rebuild_default_printing_table(Connection& conn) {
  return run_atomically(conn, kDropDefaultPrintings + kWriteDefaultPrintings);
}

Status rebuild_oracle_price_fallback_table(Connection& conn) {
  return run_atomically(conn, kRebuildOraclePriceFallback);
}

Status fold_missing_printing_names(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(empty_temp_table(conn, "folded_names", "printing INTEGER PRIMARY KEY, name_folded TEXT"));
  {
    TCG_ASSIGN(Statement pending, conn.prepare("SELECT rowid, name FROM card_printings WHERE name_folded IS NULL"));
    TCG_ASSIGN(Statement store, conn.prepare("INSERT INTO temp.folded_names (printing, name_folded) VALUES (?1, ?2)"));
    std::string folded;
    TCG_TRY(db::each_row(pending, [&](const db::Statement& row) -> Status {
      fold_text_into(row.get_text_view(1), folded);
      TCG_TRY(store.execute(row.get_int(0), folded));
      return ok();
    }));
  }
  TCG_TRY(conn.exec(kStoreFoldedNames));
  return tx.commit();
}

Status fold_missing_card_names(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(
      empty_temp_table(conn, "folded_card_names", "card INTEGER PRIMARY KEY, name_folded TEXT, name_ocr_folded TEXT"));
  {
    TCG_ASSIGN(Statement pending, conn.prepare("SELECT rowid, name FROM cards WHERE name_folded IS NULL OR "
                                               "name_ocr_folded IS NULL"));
    TCG_ASSIGN(Statement store, conn.prepare("INSERT INTO temp.folded_card_names VALUES (?1, ?2, ?3)"));
    std::string folded, ocr_folded;
    TCG_TRY(db::each_row(pending, [&](const db::Statement& row) -> Status {
      // A card without a name keeps NULL folds: the SQL folds of NULL are NULL as well.
      if (row.is_null(1)) return ok();
      fold_text_into(row.get_text_view(1), folded);
      ocr_fold_into(folded, ocr_folded);
      TCG_TRY(store.execute(row.get_int(0), folded, ocr_folded));
      return ok();
    }));
  }
  TCG_TRY(conn.exec(kStoreFoldedCardNames));
  return tx.commit();
}

std::string legal_format_pieces(std::string_view legalities) {
  const std::string_view text = legalities.substr(0, legalities.find('\0'));
  std::string out;
  for (size_t at = text.find("\":\""); at != std::string_view::npos; at = text.find("\":\"", at + 1)) {
    const size_t open = at == 0 ? std::string_view::npos : text.rfind('"', at - 1);
    if (open == std::string_view::npos || open + 1 == at) continue;
    const std::string_view format = text.substr(open + 1, at - open - 1);
    if (!std::all_of(format.begin(), format.end(), [](char c) { return ascii_letter_or_digit(c); })) continue;
    const size_t status_at = at + 3;
    const size_t close = text.find('"', status_at);
    if (close == std::string_view::npos) continue;
    const std::string_view status = text.substr(status_at, close - status_at);
    if (!equal_ignoring_ascii_case(status, "legal") && !equal_ignoring_ascii_case(status, "banned") &&
        !equal_ignoring_ascii_case(status, "restricted"))
      continue;
    out.append(text.substr(open, close + 1 - open));
  }
  return out;
}

Status fill_missing_card_facts(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(empty_temp_table(conn, "card_facts",
                           "card INTEGER PRIMARY KEY, name_folded TEXT, name_ocr_folded TEXT, legal_formats TEXT"));
  int64_t pending_cards = 0;
  {
    TCG_ASSIGN(
        Statement pending,
        conn.prepare("SELECT rowid, name, legalities FROM cards WHERE name_folded IS NULL OR name_ocr_folded IS NULL "
                     "OR printing_count IS NULL OR (legal_formats IS NULL AND legalities IS NOT NULL)"));
    TCG_ASSIGN(Statement store, conn.prepare("INSERT INTO temp.card_facts VALUES (?1, ?2, ?3, ?4)"));
    std::string folded, ocr_folded;
    TCG_TRY(db::each_row(pending, [&](const db::Statement& row) -> Status {
      ++pending_cards;
      store.reset();
      store.bind(1, row.get_int(0));
      // A card without a name keeps NULL folds (the SQL folds of NULL are NULL as well), one without
      // legalities NULL pieces.
      if (!row.is_null(1)) {
        fold_text_into(row.get_text_view(1), folded);
        ocr_fold_into(folded, ocr_folded);
        store.bind(2, folded);
        store.bind(3, ocr_folded);
      }
      if (!row.is_null(2)) store.bind(4, legal_format_pieces(row.get_text_view(2)));
      return store.run();
    }));
  }
  // When most cards are to be filled (a new catalogue), their printings are counted in one pass.
  TCG_ASSIGN(int64_t cards, query_int(conn, "SELECT COUNT(*) FROM cards"));
  const bool grouped = pending_cards * 2 > cards;
  if (grouped) TCG_TRY(conn.exec(kGroupPrintingFacts));
  TCG_TRY(conn.exec(std::string(kStoreCardFactsHead) + (grouped ? kGroupedPrintingFactsOfCard : kPrintingFactsOfCard) +
                    kStoreCardFactsTail));
  if (grouped) TCG_TRY(conn.exec("DELETE FROM temp.printing_facts"));
  return tx.commit();
}

Status refresh_card_sort_prices(Connection& conn) { return run_atomically(conn, kRefreshCardSortPrices); }

// A trigger whose work a bulk write does in its declared set-based form must be the declared trigger:
// any other text would have its rows come out otherwise than row by row.
Status expect_declared(std::string_view stored, const BulkForm& form) {
  if (stored == form.declared) return ok();
  return AppError::database("trigger " + std::string(form.trigger) + " is not the one the schema declares");
}

// Checks that the triggers of `forms` are the declared ones and drops them, for a write that does their
// work in one pass; restore_triggers() makes them again from the returned texts, so the schema is as
// it was. Sets none aside (and returns none) when one of them is missing.
Result<std::vector<std::string>> set_aside_declared(Connection& conn, const std::vector<BulkForm>& forms) {
  std::vector<std::string> texts;
  {
    TCG_ASSIGN(Statement st, conn.prepare("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1"));
    for (const BulkForm& form : forms) {
      st.reset();
      st.bind(1, form.trigger);
      TCG_ASSIGN(bool row, st.step());
      if (!row) return std::vector<std::string>{};
      TCG_TRY(expect_declared(st.get_text_view(0), form));
      texts.push_back(form.declared);
    }
  }
  for (const BulkForm& form : forms) TCG_TRY(conn.exec("DROP TRIGGER " + std::string(form.trigger)));
  return texts;
}

Status restore_triggers(Connection& conn, const std::vector<std::string>& texts) {
  for (const std::string& sql : texts) TCG_TRY(conn.exec(sql));
  return ok();
}

// While a rebuild rewrites most cards (after the import of a new catalogue, every card gets its listing
// and its folds), the card name index's triggers would write each card's entry up to three times, row by
// row: they are set aside for the rebuild and the index is built once from the rows afterwards, with the
// rows the triggers would have entered (a card whose three names are all NULL has none). Returns their
// texts when set aside (none: the index is kept by its triggers).
Result<std::vector<std::string>> set_aside_card_name_triggers(Connection& conn) {
  TCG_ASSIGN(int64_t unfolded,
             query_int(conn, "SELECT COUNT(*) FROM cards WHERE name_folded IS NULL OR name_ocr_folded IS NULL"));
  TCG_ASSIGN(int64_t cards, query_int(conn, "SELECT COUNT(*) FROM cards"));
  if (unfolded * 2 <= cards) return std::vector<std::string>{};
  return set_aside_declared(conn, card_names_bulk_forms());
}

// Builds the card name index from the rows and makes its set-aside triggers again (nothing when none
// were set aside).
Status refill_card_names(Connection& conn, const std::vector<std::string>& triggers) {
  if (triggers.empty()) return ok();
  TCG_TRY(conn.exec(card_names_from_rows_sql()));
  return restore_triggers(conn, triggers);
}

// Writes the default printings. When most cards have none yet (a new catalogue), the listing trigger
// of a new row is set aside: row by row it would rewrite the cards in the order of their ids, each at a
// random place of the table; one statement afterwards gives every card of a new row the same listing
// in the cards' stored order. The rows keep their order and rowids, and the trigger comes back with its
// stored text.
Status write_default_printings(Connection& conn) {
  TCG_TRY(conn.exec(kDropDefaultPrintings));
  TCG_ASSIGN(int64_t cards, query_int(conn, "SELECT COUNT(*) FROM cards"));
  TCG_ASSIGN(int64_t listed, query_int(conn, "SELECT COUNT(*) FROM default_printing"));
  // New rows take rowids above the greatest, unless it is the greatest there is.
  TCG_ASSIGN(int64_t last, query_int(conn, "SELECT COALESCE(MAX(rowid), 0) FROM default_printing"));
  std::vector<std::string> trigger;
  const BulkForm listing = default_listing_bulk_form();
  if ((cards - listed) * 2 > cards && last < INT64_MAX) {
    TCG_ASSIGN(trigger, set_aside_declared(conn, {listing}));
  }
  TCG_TRY(conn.exec(kWriteDefaultPrintings));
  if (trigger.empty()) return ok();
  TCG_ASSIGN(Statement update, conn.prepare(listing.over_rows));
  update.bind(1, last);
  TCG_TRY(update.run());
  update = Statement();
  return restore_triggers(conn, trigger);
}

Result<NewPrintingsWrite> NewPrintingsWrite::begin(Connection& conn) {
  NewPrintingsWrite out;
  TCG_ASSIGN(out.last_, query_int(conn, "SELECT COALESCE(MAX(rowid), 0) FROM card_printings"));
  // New rows take rowids above the greatest, unless it is the greatest there is.
  if (out.last_ == INT64_MAX) return out;
  TCG_ASSIGN(out.trigger_, set_aside_declared(conn, {new_printings_bulk_form()}));
  return out;
}

Status NewPrintingsWrite::finish(Connection& conn) {
  if (trigger_.empty()) return ok();
  TCG_ASSIGN(Statement clear, conn.prepare(new_printings_bulk_form().over_rows));
  clear.bind(1, last_);
  TCG_TRY(clear.run());
  clear = Statement();
  TCG_TRY(restore_triggers(conn, trigger_));
  trigger_.clear();
  return ok();
}

Status set_triggers_enabled(Connection& conn, bool on) {
  const int rc = sqlite3_db_config(conn.raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, on ? 1 : 0, nullptr);
  return rc == SQLITE_OK ? ok() : conn.error(rc);
}

// A write that goes without finish() (its transaction failed, and rolls the rows back) still leaves the
// connection with its triggers on.
constexpr std::string_view kTriggersBackOn =
    "switching the triggers on fails only for an option SQLite does not know, and switching them off took it";

NewHistoryWrite::NewHistoryWrite(NewHistoryWrite&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)), last_(other.last_), work_(std::move(other.work_)) {}

NewHistoryWrite& NewHistoryWrite::operator=(NewHistoryWrite&& other) noexcept {
  if (this != &other) {
    if (conn_) ignore_failure(set_triggers_enabled(*conn_, true), kTriggersBackOn);
    conn_ = std::exchange(other.conn_, nullptr);
    last_ = other.last_;
    work_ = std::move(other.work_);
  }
  return *this;
}

NewHistoryWrite::~NewHistoryWrite() {
  if (conn_) ignore_failure(set_triggers_enabled(*conn_, true), kTriggersBackOn);
}

Result<NewHistoryWrite> NewHistoryWrite::begin(Connection& conn, std::string_view staged) {
  NewHistoryWrite out;
  std::vector<RowsWork> work;
  {
    TCG_ASSIGN(Statement st, conn.prepare("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = "
                                          "'price_history' UNION ALL SELECT name, sql FROM temp.sqlite_master WHERE "
                                          "type = 'trigger' AND tbl_name = 'price_history'"));
    const BulkForm count = history_count_bulk_form(), latest = latest_prices_bulk_form();
    // The history's declared triggers: the count's and the latest prices' insert triggers are done over
    // the written rows in their set-based forms; the others fire on no insert or find nothing (no entry
    // of the written printings, no open batch).
    const std::vector<std::string> known = declared_triggers_on("price_history");
    for (;;) {
      TCG_ASSIGN(bool row, st.step());
      if (!row) break;
      // Another trigger of the history (a temporary one, say) has work to do row by row.
      const std::string name = st.get_text(0);
      if (std::ranges::find(known, name) == known.end()) return out;
      for (const BulkForm* form : {&count, &latest}) {
        if (name != form->trigger) continue;
        TCG_TRY(expect_declared(st.get_text_view(1), *form));
        work.push_back({form->over_rows, form == &count});
      }
    }
  }
  TCG_ASSIGN(int64_t batch, query_int(conn, "SELECT EXISTS (SELECT 1 FROM portfolio_pending)"));
  if (batch) return out;
  // (Looked for among the written printings only when the collection has entries at all.)
  TCG_ASSIGN(int64_t entries, query_int(conn, "SELECT EXISTS (SELECT 1 FROM collection_items)"));
  if (entries) {
    TCG_ASSIGN(int64_t owned, query_int(conn,
                                        "SELECT EXISTS (SELECT 1 FROM collection_items WHERE scryfall_id IN "
                                        "(SELECT b1 FROM temp." +
                                            std::string(staged) + "))"));
    if (owned) return out;
  }
  TCG_ASSIGN(out.last_, query_int(conn, "SELECT COALESCE(MAX(id), 0) FROM price_history"));
  // New rows take ids above the greatest, unless it is the greatest there is.
  if (out.last_ == INT64_MAX) return out;
  TCG_TRY(set_triggers_enabled(conn, false));
  out.conn_ = &conn;
  out.work_ = std::move(work);
  return out;
}

Status NewHistoryWrite::finish() {
  if (!conn_) return ok();
  Connection& conn = *std::exchange(conn_, nullptr);
  TCG_TRY(set_triggers_enabled(conn, true));
  if (work_.empty()) return ok();
  TCG_ASSIGN(int64_t written,
             query_int(conn, "SELECT COUNT(*) FROM price_history WHERE id > " + std::to_string(last_)));
  for (const RowsWork& work : work_) {
    TCG_ASSIGN(Statement st, conn.prepare(work.sql));
    st.bind(1, work.count ? written : last_);
    TCG_TRY(st.run());
  }
  work_.clear();
  return ok();
}

namespace {

// Whether a write of `staged` rows brings `table` more rows than it holds (a new catalogue): then what
// is kept row by row costs less built once afterwards.
Result<bool> more_new_rows_than_held(Connection& conn, std::string_view table, std::string_view staged) {
  TCG_ASSIGN(int64_t held, query_int(conn, "SELECT COUNT(*) FROM " + std::string(table)));
  TCG_ASSIGN(int64_t coming, query_int(conn, "SELECT COUNT(*) FROM temp." + std::string(staged)));
  return coming > held;
}

// The secondary indexes of `table` that a staged write drops and builds again afterwards when it brings
// `many` rows (more_new_rows_than_held): one build of each index costs less than keeping it row by row.
// Unique indexes stay (they decide conflicts), and so do the table's own keys.
Result<std::vector<std::pair<std::string, std::string>>> indexes_to_rebuild(Connection& conn, std::string_view table,
                                                                            bool many) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!many) return out;
  TCG_ASSIGN(Statement st, conn.prepare("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                                        "AND sql IS NOT NULL AND sql NOT LIKE 'CREATE UNIQUE%'"));
  st.bind(1, table);
  return collect_rows(st, [](const Statement& row) -> Result<std::pair<std::string, std::string>> {
    TCG_ASSIGN(std::string name, row.read_text(0));
    TCG_ASSIGN(std::string sql, row.read_text(1));
    return std::pair(std::move(name), std::move(sql));
  });
}

}  // namespace

Result<StagedWrite> StagedWrite::begin(Connection& conn, std::string_view table, std::string_view staged) {
  StagedWrite out;
  out.conn_ = &conn;
  TCG_ASSIGN(const bool many, more_new_rows_than_held(conn, table, staged));
  TCG_ASSIGN(out.dropped_, indexes_to_rebuild(conn, table, many));
  for (const auto& [name, sql] : out.dropped_) TCG_TRY(conn.exec("DROP INDEX " + name));
  if (many && table == "card_printings") {
    TCG_ASSIGN(out.printings_, NewPrintingsWrite::begin(conn));
  }
  if (table == "price_history") {
    TCG_ASSIGN(out.history_, NewHistoryWrite::begin(conn, staged));
  }
  return out;
}

Status StagedWrite::finish() {
  if (history_) TCG_TRY(history_->finish());
  if (printings_) TCG_TRY(printings_->finish(*conn_));
  return ok();
}

Status rebuild_default_printing(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_ASSIGN(std::vector<std::string> card_name_triggers, set_aside_card_name_triggers(conn));
  // The cards' own facts before the default printings: a card new to the catalogue is written once for
  // them before the default printings list it (and put it in the indexes of the listed cards); after
  // the printings' names are folded, which clears what their cards share.
  TCG_TRY(fold_missing_printing_names(conn));
  TCG_TRY(fill_missing_card_facts(conn));
  // The sort prices before the default printings: a card whose default printing is new or another one
  // gets its listing, sort prices included, as of now from the rebuild's triggers; the others keep
  // their default printing and need the refresh. Run after the rebuild, the refresh would look up every
  // card's new default printing again, at random places of the printings, to find nothing to change.
  TCG_TRY(refresh_card_sort_prices(conn));
  TCG_TRY(write_default_printings(conn));
  TCG_TRY(refill_card_names(conn, card_name_triggers));
  return tx.commit();
}

Result<int64_t> rebuild_oracle_price_fallback(Connection& conn) {
  // The slices' lower bounds, read before any is written: '' (below every id), then every
  // kCardsPerSlice-th card id of the printings. Together they cover every id, so every stored row is
  // replaced, including those of cards that no longer have printings.
  std::vector<std::string> bounds{""};
  {
    TCG_ASSIGN(Statement ids, conn.prepare("SELECT DISTINCT oracle_id FROM card_printings ORDER BY oracle_id"));
    for (int64_t n = 0;; ++n) {
      TCG_ASSIGN(bool row, ids.step());
      if (!row) break;
      if (n > 0 && n % kCardsPerSlice == 0) bounds.push_back(ids.get_text(0));
    }
  }
  std::vector<Statement> bounded, last;
  for (const SliceSql& sql : kSliceSql) {
    TCG_ASSIGN(Statement below, conn.prepare(std::string(sql.head) + " AND oracle_id < ?2" + sql.tail));
    TCG_ASSIGN(Statement open, conn.prepare(std::string(sql.head) + sql.tail));
    bounded.push_back(std::move(below));
    last.push_back(std::move(open));
  }
  const bool own_transactions = !conn.in_transaction();
  for (size_t i = 0; i < bounds.size(); ++i) {
    const bool is_last = i + 1 == bounds.size();
    const auto started = std::chrono::steady_clock::now();
    TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
    for (Statement& statement : is_last ? last : bounded) {
      statement.reset();
      statement.bind(1, bounds[i]);
      if (!is_last) statement.bind(2, bounds[i + 1]);
      TCG_TRY(statement.run());
    }
    TCG_TRY(tx.commit());
    if (own_transactions && !is_last) {
      const auto held = std::chrono::steady_clock::now() - started;
      std::this_thread::sleep_for(std::clamp<std::chrono::steady_clock::duration>(held, kMinSliceGap, kMaxSliceGap));
    }
  }
  return query_int(conn, "SELECT COUNT(*) FROM oracle_price_fallback");
}

}  // namespace tcg::db
