#include "db/stored_sums.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "base/text.hpp"

namespace tcg::db {

std::string condition_factor_sql(std::string_view row) {
  std::string sql = "(CASE " + std::string(row) + ".condition";
  for (const ConditionFactor& f : kConditionFactors)
    sql.append(" WHEN '").append(f.code).append("' THEN ").append(f.factor);
  return sql.append(" ELSE ").append(kOtherConditionFactor).append(" END)");
}

std::string copy_price_sql(std::string_view row, std::string_view foil, std::string_view normal) {
  const std::string n(normal);
  return "(CASE WHEN " + std::string(row) + ".foil = 1 THEN COALESCE(" + std::string(foil) + ", " + n +
         ", 0) ELSE COALESCE(" + n + ", 0) END)";
}

std::string portfolio_sums_added(std::string_view rows) {
  return "INSERT INTO portfolio_snapshots (game, captured_at, pairs, usd, eur, tix)\n" + std::string(rows) +
         "\nON CONFLICT (game, captured_at) DO UPDATE SET pairs = pairs + excluded.pairs, usd = usd + excluded.usd,\n"
         "  eur = eur + excluded.eur, tix = tix + excluded.tix";
}

// ---- the one writer of a trigger's text ----

std::string trigger_sql(const Trigger& t) {
  std::string sql = "CREATE TRIGGER " + t.name + " " + t.timing + " " + t.event;
  for (size_t i = 0; i < t.columns.size(); ++i) sql += (i == 0 ? " OF " : ", ") + t.columns[i];
  sql += " ON " + t.table;
  if (!t.when.empty()) sql += (t.when_inline ? " WHEN " : "\nFOR EACH ROW WHEN ") + t.when;
  return sql + "\nBEGIN\n" + t.body + "END";
}

namespace {

// How a step makes its triggers: each dropped and made anew, made only when missing (a repeated step
// keeps it; sqlite_master holds the same text either way), or made as it is (the step dropped them
// first).
enum class Made { anew, if_missing, as_is };

std::string made(const std::vector<Trigger>& triggers, Made how) {
  std::string sql;
  for (const Trigger& t : triggers) {
    if (how == Made::anew) sql += "DROP TRIGGER IF EXISTS " + t.name + ";\n";
    const std::string text = trigger_sql(t);
    constexpr std::string_view kCreate = "CREATE TRIGGER ";
    sql += how == Made::if_missing ? "CREATE TRIGGER IF NOT EXISTS " + text.substr(kCreate.size()) : text;
    sql += ";\n";
  }
  return sql;
}

// The triggers dropped where they are.
std::string dropped(const std::vector<Trigger>& triggers) {
  std::string sql;
  for (const Trigger& t : triggers) sql += "DROP TRIGGER IF EXISTS " + t.name + ";\n";
  return sql;
}

std::vector<Trigger> joined(std::vector<Trigger> first, std::vector<Trigger> then) {
  first.insert(first.end(), std::make_move_iterator(then.begin()), std::make_move_iterator(then.end()));
  return first;
}

// The declared trigger `name` of `triggers` (it is there).
const Trigger& named(const std::vector<Trigger>& triggers, std::string_view name) {
  return *std::ranges::find(triggers, name, &Trigger::name);
}

// "new.a IS NOT old.a OR …" over the columns.
std::string any_changed(const std::vector<std::string>& columns) {
  std::string out;
  for (const std::string& c : columns) out += (out.empty() ? "" : " OR ") + ("new." + c + " IS NOT old." + c);
  return out;
}

// An AFTER trigger of `event` on `table`, of every row or of those `when` holds for.
Trigger after(std::string name, std::string event, std::string table, std::string body, std::string when = {}) {
  Trigger t;
  t.name = std::move(name);
  t.table = std::move(table);
  t.event = std::move(event);
  t.when = std::move(when);
  t.body = std::move(body);
  return t;
}

// The trigger of an update of these columns only.
Trigger with_columns(Trigger trigger, std::vector<std::string> columns) {
  trigger.columns = std::move(columns);
  return trigger;
}

// An AFTER trigger of an update of the columns, of the rows where one of them changes.
Trigger on_change(std::string name, std::string table, std::vector<std::string> columns, std::string body) {
  std::string when = any_changed(columns);
  return with_columns(after(std::move(name), "UPDATE", std::move(table), std::move(body), std::move(when)),
                      std::move(columns));
}

}  // namespace

// ---- portfolio_snapshots (step 21) ----

namespace {

// The value of the collection at every price snapshot, per game, kept by triggers whoever writes:
// for each pair of a collection entry and a history row of its printing (the printing in
// card_printings, whose game it counts under) the entry's copies at that row's prices, in each currency
// (usd: a copy whose foil flag is exactly 1 at its foil price, else its normal price; eur and tix: the
// one price), times its condition's factor (kConditionFactors), summed per
// game and capture time, with the number of pairs. A time without pairs has no row. Every write of the
// entries, the history or the printings' keys and games adds its new pairs and takes its old ones away.
// {S} is 1 (pairs added) or -1 (taken away); {E}, {H} and {P} name the entry, history and printing rows.
constexpr const char* kPortfolioPairsSelect = R"sql(SELECT {P}.game, {H}.captured_at, {S} * COUNT(*),
  {S} * SUM({E}.quantity * {USD}
      * {F}),
  {S} * SUM({E}.quantity * COALESCE({H}.eur, 0)
      * {F}),
  {S} * SUM({E}.quantity * COALESCE({H}.tix, 0)
      * {F})
{FROM}
GROUP BY {P}.game, {H}.captured_at)sql";

constexpr const char* kPortfolioTable = R"sql(
CREATE TABLE IF NOT EXISTS portfolio_snapshots (
  game TEXT NOT NULL,
  captured_at TEXT NOT NULL,
  pairs INTEGER NOT NULL,
  usd REAL NOT NULL,
  eur REAL NOT NULL,
  tix REAL NOT NULL,
  PRIMARY KEY (game, captured_at)
) WITHOUT ROWID;
DELETE FROM portfolio_snapshots;
)sql";

constexpr const char* kDropEmptyTimes = "DELETE FROM portfolio_snapshots WHERE pairs <= 0;\n";

// The pairs of one row of each table: the entry's with its printing's history, the history row's with
// the entries of its printing, the printing's entries with its history; and the columns of the table
// whose change moves pairs.
struct PortfolioRow {
  const char* table;
  const char* entry;
  const char* history;
  const char* printing;
  const char* from;  // {R} is new or old
  std::vector<std::string> columns;
};
const std::vector<PortfolioRow>& portfolio_rows() {
  static const std::vector<PortfolioRow> rows = {
      {"collection_items",
       "{R}",
       "h",
       "p",
       "FROM card_printings p CROSS JOIN price_history h ON h.scryfall_id = p.scryfall_id WHERE p.scryfall_id = "
       "{R}.scryfall_id",
       {"scryfall_id", "quantity", "foil", "condition"}},
      {"price_history",
       "ci",
       "{R}",
       "p",
       "FROM collection_items ci CROSS JOIN card_printings p ON p.scryfall_id = ci.scryfall_id "
       "WHERE ci.scryfall_id = {R}.scryfall_id",
       {"scryfall_id", "captured_at", "usd", "usd_foil", "eur", "tix"}},
      {"card_printings",
       "ci",
       "h",
       "{R}",
       "FROM collection_items ci CROSS JOIN price_history h ON h.scryfall_id = ci.scryfall_id "
       "WHERE ci.scryfall_id = {R}.scryfall_id",
       {"scryfall_id", "game"}},
  };
  return rows;
}

// The pairs of `from` (entry {E}, history {H}, printing {P}) per game and time, counted with `sign`.
std::string portfolio_pairs_select(std::string_view from, const char* entry, const char* history, const char* printing,
                                   std::string_view sign) {
  std::string sql = replace_all(kPortfolioPairsSelect, "{USD}", copy_price_sql("{E}", "{H}.usd_foil", "{H}.usd"));
  sql = replace_all(std::move(sql), "{F}", condition_factor_sql("{E}"));
  sql = replace_all(std::move(sql), "{FROM}", from);
  sql = replace_all(std::move(sql), "{E}", entry);
  sql = replace_all(std::move(sql), "{H}", history);
  sql = replace_all(std::move(sql), "{P}", printing);
  return replace_all(std::move(sql), "{S}", sign);
}

// The same added to the sums with `sign` 1 or taken away with -1.
std::string portfolio_pairs(std::string_view from, const char* entry, const char* history, const char* printing,
                            std::string_view sign) {
  return "\n" + portfolio_sums_added(portfolio_pairs_select(from, entry, history, printing, sign)) + ";\n";
}

// The pairs of one row (`which` is new or old) of a table.
std::string portfolio_pairs_of(const PortfolioRow& row, std::string_view which, std::string_view sign) {
  return replace_all(portfolio_pairs(row.from, row.entry, row.history, row.printing, sign), "{R}", which);
}

// Every pair at once, the collection the outer loop.
constexpr const char* kEveryPair =
    "FROM collection_items ci CROSS JOIN card_printings p ON p.scryfall_id = ci.scryfall_id "
    "CROSS JOIN price_history h ON h.scryfall_id = ci.scryfall_id WHERE true";

// A row's pairs added as it comes, taken away as it goes, both as it changes; `when` (when given) is
// each trigger's further condition.
std::vector<Trigger> portfolio_row_triggers(const PortfolioRow& row, const std::string& when) {
  const std::string name = "trg_portfolio_" + std::string(row.table);
  Trigger changed =
      on_change(name + "_upd", row.table, row.columns,
                portfolio_pairs_of(row, "old", "-1") + portfolio_pairs_of(row, "new", "1") + kDropEmptyTimes);
  if (!when.empty()) changed.when = "(" + changed.when + ") AND " + when;
  return {after(name + "_ins", "INSERT", row.table, portfolio_pairs_of(row, "new", "1"), when),
          after(name + "_del", "DELETE", row.table, portfolio_pairs_of(row, "old", "-1") + kDropEmptyTimes, when),
          std::move(changed)};
}

std::vector<Trigger> portfolio_triggers() {
  std::vector<Trigger> out;
  for (const PortfolioRow& row : portfolio_rows()) out = joined(std::move(out), portfolio_row_triggers(row, ""));
  return out;
}

}  // namespace

std::string portfolio_schema() {
  // The table emptied, its first fill, its triggers.
  return kPortfolioTable + portfolio_pairs(kEveryPair, "ci", "h", "p", "1") + made(portfolio_triggers(), Made::anew);
}

// ---- owned_printings and printing_latest_prices (step 22) ----

namespace {

// The catalogue's facts and effective prices of every printing the collection holds, one row per
// printing that has an entry and a card_printings row: its game, card, set code and rarity, and the
// effective_prices columns a valuation reads. {X} is the printing's id.
constexpr const char* kOwnedPrintingFill = R"sql(
INSERT OR REPLACE INTO owned_printings (scryfall_id, game, oracle_id, set_code, rarity, usd, usd_foil, eur, eur_foil, tix)
SELECT p.scryfall_id, p.game, p.oracle_id, p.set_code, p.rarity, pr.usd, pr.usd_foil, pr.eur, pr.eur_foil, pr.tix
FROM card_printings p JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id
WHERE p.scryfall_id = {X} AND EXISTS (SELECT 1 FROM collection_items WHERE scryfall_id = {X});
)sql";

// Every printing's pair from the history.
constexpr const char* kLatestPricesOfHistory =
    R"sql(SELECT t.scryfall_id, l.captured_at, l.id, l.usd, l.eur, l.tix, v.captured_at, v.id, v.usd, v.eur, v.tix
FROM (SELECT scryfall_id, MAX(captured_at) AS newest FROM price_history GROUP BY scryfall_id) t
JOIN price_history l ON l.id = (SELECT id FROM price_history INDEXED BY idx_price_history_card_time WHERE scryfall_id = t.scryfall_id AND captured_at = t.newest
                                ORDER BY id LIMIT 1)
LEFT JOIN price_history v ON v.id = (SELECT id FROM price_history INDEXED BY idx_price_history_card_time WHERE scryfall_id = t.scryfall_id AND captured_at < t.newest
                                     ORDER BY captured_at DESC, id LIMIT 1))sql";

// The owned rows matching {WHERE} take their printing's effective prices anew.
constexpr const char* kOwnedPriceRefresh = R"sql(
UPDATE owned_printings SET (usd, usd_foil, eur, eur_foil, tix) =
  (SELECT usd, usd_foil, eur, eur_foil, tix FROM effective_prices WHERE scryfall_id = owned_printings.scryfall_id)
WHERE {WHERE};
)sql";

// Per printing of the history, its two newest capture times, each with the first written row (the
// smallest id) of that time: the newest (latest_*) and the newest before it (prev_*, NULL when the
// printing has one time only). The movers compare an owned printing's two prices without reading the
// history. {X} is the printing's id; the statements remake its row from the history. Every look-up goes
// by printing and time: the time index alone would read a whole snapshot.
constexpr const char* kLatestPricesRecompute = R"sql(
DELETE FROM printing_latest_prices WHERE scryfall_id = {X} AND {GUARD};
INSERT INTO printing_latest_prices (scryfall_id, latest_at, latest_id, latest_usd, latest_eur, latest_tix,
  prev_at, prev_id, prev_usd, prev_eur, prev_tix)
SELECT l.scryfall_id, l.captured_at, l.id, l.usd, l.eur, l.tix, v.captured_at, v.id, v.usd, v.eur, v.tix
FROM price_history l LEFT JOIN price_history v ON v.id = (
  SELECT id FROM price_history INDEXED BY idx_price_history_card_time WHERE scryfall_id = {X} AND captured_at < l.captured_at ORDER BY captured_at DESC, id LIMIT 1)
WHERE l.id = (SELECT id FROM price_history INDEXED BY idx_price_history_card_time WHERE scryfall_id = {X} ORDER BY captured_at DESC, id LIMIT 1) AND {GUARD};
)sql";

// The history rows the latest prices take: the new row of the row trigger, and the rows after ?1 of a
// bulk write in the order the trigger would take them (the printings one after another, each printing's
// rows in the order written).
constexpr const char* kLatestPricesTrigger = "trg_latest_prices_ins";
constexpr const char* kNewHistoryRow = "VALUES (new.scryfall_id, new.captured_at, new.id, new.usd, new.eur, new.tix)";
constexpr const char* kHistoryRowsAfter =
    "SELECT scryfall_id, captured_at, id, usd, eur, tix FROM price_history WHERE id > ?1 ORDER BY scryfall_id, id";

// A new history row moves its printing's pair without reading the history: a newer time pushes the
// newest to second place, an earlier row of the newest time takes its place, a time between the two
// (or an earlier row of the second time) becomes the second.
std::string latest_prices_insert(std::string_view rows) {
  const std::string newer = "excluded.latest_at > latest_at";
  const std::string same = "(excluded.latest_at = latest_at AND excluded.latest_id < latest_id)";
  const std::string second =
      "(excluded.latest_at < latest_at AND (prev_at IS NULL OR excluded.latest_at > prev_at OR "
      "(excluded.latest_at = prev_at AND excluded.latest_id < prev_id)))";
  std::string sql =
      "INSERT INTO printing_latest_prices (scryfall_id, latest_at, latest_id, latest_usd, latest_eur, latest_tix) " +
      std::string(rows) + "\nON CONFLICT (scryfall_id) DO UPDATE SET ";
  bool first = true;
  for (const char* column : {"at", "id", "usd", "eur", "tix"}) {
    const std::string latest = std::string("latest_") + column, prev = std::string("prev_") + column;
    sql += std::string(first ? "" : ",\n  ") + prev + " = CASE WHEN " + newer + " THEN " + latest + " WHEN " + second +
           " THEN excluded." + latest + " ELSE " + prev + " END";
    first = false;
  }
  for (const char* column : {"at", "id", "usd", "eur", "tix"}) {
    const std::string latest = std::string("latest_") + column;
    sql += ",\n  " + latest + " = CASE WHEN " + newer + " OR " + same + " THEN excluded." + latest + " ELSE " + latest +
           " END";
  }
  return sql + "\nWHERE " + newer + " OR " + same + " OR " + second + ";\n";
}

// A printing's owned row goes with its last entry.
constexpr const char* kDropUnowned =
    "DELETE FROM owned_printings WHERE scryfall_id = old.scryfall_id AND NOT EXISTS "
    "(SELECT 1 FROM collection_items WHERE scryfall_id = old.scryfall_id);\n";

// The triggers that fill a printing's owned row: its first entry, an entry moved to it, its catalogue
// row written or changed. `then` follows each fill, {X} standing for the printing's id.
std::vector<Trigger> owned_fill_triggers(const std::string& then) {
  const std::string fill = replace_all(std::string(kOwnedPrintingFill) + then, "{X}", "new.scryfall_id");
  return {
      after("trg_owned_collection_ins", "INSERT", "collection_items", fill,
            "NOT EXISTS (SELECT 1 FROM owned_printings WHERE scryfall_id = new.scryfall_id)"),
      on_change("trg_owned_collection_upd", "collection_items", {"scryfall_id"}, kDropUnowned + fill),
      after("trg_owned_printings_ins", "INSERT", "card_printings", fill,
            "EXISTS (SELECT 1 FROM collection_items WHERE scryfall_id = new.scryfall_id)"),
      on_change("trg_owned_printings_upd", "card_printings", {"scryfall_id", "oracle_id", "game", "set_code", "rarity"},
                "DELETE FROM owned_printings WHERE scryfall_id = old.scryfall_id;\n" + fill)};
}

std::vector<Trigger> collection_reads_triggers() {
  const auto refresh = [](const std::string& where) { return replace_all(kOwnedPriceRefresh, "{WHERE}", where); };
  const auto recompute = [](const char* x, const char* guard) {
    return replace_all(replace_all(kLatestPricesRecompute, "{X}", x), "{GUARD}", guard);
  };
  return joined(
      owned_fill_triggers(""),
      {after("trg_owned_collection_del", "DELETE", "collection_items", kDropUnowned),
       after("trg_owned_printings_del", "DELETE", "card_printings",
             "DELETE FROM owned_printings WHERE scryfall_id = old.scryfall_id;\n"),
       after("trg_owned_prices_ins", "INSERT", "prices", refresh("scryfall_id = new.scryfall_id")),
       after("trg_owned_prices_del", "DELETE", "prices", refresh("scryfall_id = old.scryfall_id")),
       on_change("trg_owned_prices_upd", "prices", {"scryfall_id", "usd", "usd_foil", "eur", "eur_foil", "tix"},
                 refresh("scryfall_id IN (old.scryfall_id, new.scryfall_id)")),
       after("trg_owned_fallback_ins", "INSERT", "oracle_price_fallback", refresh("oracle_id = new.oracle_id")),
       after("trg_owned_fallback_del", "DELETE", "oracle_price_fallback", refresh("oracle_id = old.oracle_id")),
       on_change("trg_owned_fallback_upd", "oracle_price_fallback", {"oracle_id", "usd", "usd_foil", "eur"},
                 refresh("oracle_id IN (old.oracle_id, new.oracle_id)")),
       after(kLatestPricesTrigger, "INSERT", "price_history", latest_prices_insert(kNewHistoryRow)),
       // Only the removal of a row the pair holds changes it.
       after("trg_latest_prices_del", "DELETE", "price_history", recompute("old.scryfall_id", "true"),
             "EXISTS (SELECT 1 FROM printing_latest_prices WHERE scryfall_id = old.scryfall_id AND old.id IN "
             "(latest_id, prev_id))"),
       on_change("trg_latest_prices_upd", "price_history", {"id", "scryfall_id", "captured_at", "usd", "eur", "tix"},
                 recompute("old.scryfall_id", "true") +
                     recompute("new.scryfall_id", "new.scryfall_id IS NOT old.scryfall_id"))});
}

}  // namespace

std::string collection_reads_schema() {
  std::string sql = R"sql(
CREATE TABLE IF NOT EXISTS owned_printings (
  scryfall_id TEXT PRIMARY KEY,
  game TEXT NOT NULL,
  oracle_id TEXT NOT NULL,
  set_code TEXT,
  rarity TEXT,
  usd REAL,
  usd_foil REAL,
  eur REAL,
  eur_foil REAL,
  tix REAL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_owned_printings_card ON owned_printings(oracle_id);
CREATE INDEX IF NOT EXISTS idx_cards_labels ON cards(oracle_id, type_line, colors);
DELETE FROM owned_printings;
INSERT INTO owned_printings (scryfall_id, game, oracle_id, set_code, rarity, usd, usd_foil, eur, eur_foil, tix)
SELECT p.scryfall_id, p.game, p.oracle_id, p.set_code, p.rarity, pr.usd, pr.usd_foil, pr.eur, pr.eur_foil, pr.tix
FROM (SELECT DISTINCT scryfall_id FROM collection_items) o CROSS JOIN card_printings p ON p.scryfall_id = o.scryfall_id
JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id;
CREATE TABLE IF NOT EXISTS printing_latest_prices (
  scryfall_id TEXT PRIMARY KEY,
  latest_at TEXT NOT NULL,
  latest_id INTEGER NOT NULL,
  latest_usd REAL,
  latest_eur REAL,
  latest_tix REAL,
  prev_at TEXT,
  prev_id INTEGER,
  prev_usd REAL,
  prev_eur REAL,
  prev_tix REAL
) WITHOUT ROWID;
DELETE FROM printing_latest_prices;
INSERT INTO printing_latest_prices (scryfall_id, latest_at, latest_id, latest_usd, latest_eur, latest_tix,
  prev_at, prev_id, prev_usd, prev_eur, prev_tix)
)sql" + std::string(kLatestPricesOfHistory) +
                    ";\n";
  return sql + made(collection_reads_triggers(), Made::anew);
}

// ---- the staging of a collection batch (step 23) ----

namespace {

// Writes of many collection entries in one transaction (an import, an edit of a selection) skip the
// per-entry update of the portfolio's sums, which joins each entry with its printing's whole history:
// while portfolio_batch holds its row, the entries' triggers only add each written entry's copies
// (times its condition's factor, apart for foil entries) to its printing's row of portfolio_pending, and
// deleting the row adds the staged printings' pairs to the sums in one grouped statement. Both tables
// are empty outside such a transaction: the batch is opened and closed inside it, a rollback takes the
// staged rows with it, and other connections never see them. A write of the history or of the printings
// inside the batch adds the staged pairs first, so it counts against sums that are whole.
constexpr const char* kPortfolioBatchTables = R"sql(
CREATE TABLE IF NOT EXISTS portfolio_batch (
  id INTEGER PRIMARY KEY CHECK (id = 1)
);
CREATE TABLE IF NOT EXISTS portfolio_pending (
  scryfall_id TEXT PRIMARY KEY,
  pairs INTEGER NOT NULL,
  plain REAL NOT NULL,
  foiled REAL NOT NULL
) WITHOUT ROWID;
)sql";

// The staged entries' pairs added to the sums, the staged rows gone, empty times dropped.
// {SUM( and {)} enclose each sum: SUM( and ) for the grouped statement, nothing for the pairs one by one
// (the pairs of a staged printing and a history row, as the sums count them).
constexpr const char* kStagedPairs = R"sql(SELECT p.game, h.captured_at, {SUM(}s.pairs{)},
  {SUM(}s.plain * COALESCE(h.usd, 0) + s.foiled * COALESCE(h.usd_foil, h.usd, 0){)},
  {SUM(}(s.plain + s.foiled) * COALESCE(h.eur, 0){)},
  {SUM(}(s.plain + s.foiled) * COALESCE(h.tix, 0){)}
FROM portfolio_pending s CROSS JOIN card_printings p ON p.scryfall_id = s.scryfall_id
CROSS JOIN price_history h ON h.scryfall_id = s.scryfall_id)sql";
std::string staged_pairs(std::string_view sum, std::string_view close) {
  return replace_all(replace_all(kStagedPairs, "{SUM(}", sum), "{)}", close);
}
const std::string kPortfolioPendingAdded =
    "\n" + portfolio_sums_added(staged_pairs("SUM(", ")") + "\nWHERE true\nGROUP BY p.game, h.captured_at") +
    ";\nDELETE FROM portfolio_pending;\n" + kDropEmptyTimes;

// One entry ({R} new or old) staged with sign {S}: the copies of a foil entry (foil exactly 1) at its
// foil price, the others' at the normal price, as the sums count them.
constexpr const char* kPortfolioEntryStaged = R"sql(
INSERT INTO portfolio_pending (scryfall_id, pairs, plain, foiled)
VALUES ({R}.scryfall_id, {S},
  CASE WHEN {R}.foil = 1 THEN 0 ELSE {S} * {R}.quantity * {F} END,
  CASE WHEN {R}.foil = 1 THEN {S} * {R}.quantity * {F} ELSE 0 END)
ON CONFLICT (scryfall_id) DO UPDATE SET pairs = pairs + excluded.pairs, plain = plain + excluded.plain,
  foiled = foiled + excluded.foiled;
)sql";

std::string portfolio_entry_staged(std::string_view which, std::string_view sign) {
  std::string sql = replace_all(kPortfolioEntryStaged, "{F}", condition_factor_sql("{R}"));
  sql = replace_all(std::move(sql), "{S}", sign);
  return replace_all(std::move(sql), "{R}", which);
}

constexpr const char* kInBatch = "EXISTS (SELECT 1 FROM portfolio_batch)";

// The entries' own triggers, now only outside a batch.
std::vector<Trigger> portfolio_outside_batch_triggers() {
  return portfolio_row_triggers(portfolio_rows()[0], std::string("NOT ") + kInBatch);
}

// Inside a batch the entries' staging twins; the batch's end, and every write of the history or the
// printings while entries are staged.
std::vector<Trigger> portfolio_staging_triggers() {
  const PortfolioRow& entries = portfolio_rows()[0];
  Trigger changed = on_change("trg_portfolio_staged_upd", entries.table, entries.columns,
                              portfolio_entry_staged("old", "-1") + portfolio_entry_staged("new", "1"));
  changed.when = "(" + changed.when + ") AND " + kInBatch;
  std::vector<Trigger> out = {
      after("trg_portfolio_staged_ins", "INSERT", entries.table, portfolio_entry_staged("new", "1"), kInBatch),
      after("trg_portfolio_staged_del", "DELETE", entries.table, portfolio_entry_staged("old", "-1"), kInBatch),
      std::move(changed), after("trg_portfolio_batch_end", "DELETE", "portfolio_batch", kPortfolioPendingAdded)};
  for (size_t i = 1; i < portfolio_rows().size(); ++i) {
    const PortfolioRow& row = portfolio_rows()[i];
    const std::string first = "trg_portfolio_staged_before_" + std::string(row.table);
    for (const auto& [suffix, event] : {std::pair{"_ins", "INSERT"}, {"_del", "DELETE"}, {"_upd", "UPDATE"}}) {
      Trigger t =
          after(first + suffix, event, row.table, kPortfolioPendingAdded, "EXISTS (SELECT 1 FROM portfolio_pending)");
      t.timing = "BEFORE";
      if (std::string_view(event) == "UPDATE") t.columns = row.columns;
      out.push_back(std::move(t));
    }
  }
  return out;
}

}  // namespace

std::string portfolio_batch_schema() {
  return kPortfolioBatchTables + made(portfolio_outside_batch_triggers(), Made::anew) +
         made(portfolio_staging_triggers(), Made::if_missing);
}

// ---- owned_printings' groups (step 25) ----

namespace {

// A card's (alias c) colour and type groups; the first matching test decides, and a land is a land
// whatever its colours. The colour tests ignore ASCII case and find the letter anywhere in the stored
// text.
constexpr const char* kColorLabel =
    "CASE WHEN LOWER(c.type_line) LIKE '%land%' THEN 'Lands' "
    "WHEN c.colors IS NULL OR c.colors = '[]' THEN 'Colorless' "
    "WHEN c.colors LIKE '%\",\"%' THEN 'Multicolor' "
    "WHEN c.colors LIKE '%W%' THEN 'White' WHEN c.colors LIKE '%U%' THEN 'Blue' "
    "WHEN c.colors LIKE '%B%' THEN 'Black' WHEN c.colors LIKE '%R%' THEN 'Red' "
    "WHEN c.colors LIKE '%G%' THEN 'Green' ELSE 'Colorless' END";
constexpr const char* kTypeLabel =
    "CASE WHEN LOWER(c.type_line) LIKE '%land%' THEN 'Lands' "
    "WHEN LOWER(c.type_line) LIKE '%creature%' THEN 'Creatures' "
    "WHEN LOWER(c.type_line) LIKE '%planeswalker%' THEN 'Planeswalkers' "
    "WHEN LOWER(c.type_line) LIKE '%instant%' THEN 'Instants' "
    "WHEN LOWER(c.type_line) LIKE '%sorcery%' THEN 'Sorceries' "
    "WHEN LOWER(c.type_line) LIKE '%artifact%' THEN 'Artifacts' "
    "WHEN LOWER(c.type_line) LIKE '%enchantment%' THEN 'Enchantments' ELSE 'Other' END";

// The owned rows matching `where` take their card's groups anew: both NULL while the card has no row.
std::string owned_labels_refresh(const std::string& where) {
  return std::string("UPDATE owned_printings SET (color_label, type_label) = (SELECT ") + kColorLabel + ", " +
         kTypeLabel + " FROM cards c WHERE c.oracle_id = owned_printings.oracle_id) WHERE " + where + ";\n";
}

}  // namespace

namespace {

// Each fill of an owned row and every write of the cards' type lines and colours gives the rows their
// groups anew.
std::vector<Trigger> owned_labels_triggers() {
  return joined(owned_fill_triggers(owned_labels_refresh("scryfall_id = {X}")),
                {after("trg_owned_cards_ins", "INSERT", "cards", owned_labels_refresh("oracle_id = new.oracle_id")),
                 after("trg_owned_cards_del", "DELETE", "cards", owned_labels_refresh("oracle_id = old.oracle_id")),
                 on_change("trg_owned_cards_upd", "cards", {"oracle_id", "type_line", "colors"},
                           owned_labels_refresh("oracle_id IN (old.oracle_id, new.oracle_id)"))});
}

}  // namespace

std::string owned_labels_schema() {
  return owned_labels_refresh("true") + made(owned_labels_triggers(), Made::anew) +
         "DROP INDEX IF EXISTS idx_cards_labels;\n";
}

// ---- row_counts (step 28) ----

namespace {

// The status display's count of price points, kept as the rows come and go instead of counted over
// a collector's history (ten million rows and more) at each look: a row count kept by triggers,
// whoever writes. A repeated step counts again under the triggers it keeps.
constexpr const char* kHistoryCountNow = "SELECT 'price_history', COUNT(*) FROM price_history";
const std::string kRowCounts = std::string(R"sql(
CREATE TABLE IF NOT EXISTS row_counts (name TEXT PRIMARY KEY, row_count INTEGER NOT NULL) WITHOUT ROWID;
INSERT OR REPLACE INTO row_counts (name, row_count) )sql") +
                               kHistoryCountNow + ";\n";

constexpr const char* kRowCountTrigger = "trg_row_counts_price_history_ins";

// The history's count moved `by` ("+ 1", "- 1"), as a trigger body.
std::string row_count_moved(std::string_view by) {
  return "  UPDATE row_counts SET row_count = row_count " + std::string(by) + " WHERE name = 'price_history';\n";
}

std::vector<Trigger> row_counts_triggers() {
  return {after(kRowCountTrigger, "INSERT", "price_history", row_count_moved("+ 1")),
          after("trg_row_counts_price_history_del", "DELETE", "price_history", row_count_moved("- 1"))};
}

}  // namespace

std::string row_counts_schema() { return kRowCounts + made(row_counts_triggers(), Made::if_missing); }

// ---- listing_stamp (step 29) ----

namespace {

// What the listing reads: every entry; of an owned printing its row of owned_printings (game and
// prices) and its listed columns of card_printings; of an owned printing's card its listed columns of
// cards. Writes of printings and cards no entry owns leave the stamp alone: a catalogue import
// rewrites a hundred thousand of them.
const std::vector<std::string> kPrintingColumns = {
    "scryfall_id",      "oracle_id",   "name",         "rarity",   "set_code", "set_name",
    "collector_number", "image_small", "image_normal", "finishes", "game"};
const std::vector<std::string> kCardColumns = {"oracle_id", "mana_cost",      "cmc",      "type_line", "oracle_text",
                                               "colors",    "color_identity", "keywords", "legalities"};
constexpr std::string_view kPrintingOwned =
    "EXISTS (SELECT 1 FROM owned_printings WHERE scryfall_id = {R}.scryfall_id)";
constexpr std::string_view kCardOwned = "EXISTS (SELECT 1 FROM owned_printings WHERE oracle_id = {R}.oracle_id)";

std::string with_row(std::string_view text, std::string_view row) { return replace_all(std::string(text), "{R}", row); }

// The stamp replaced on a write of `table` (of the rows `when` holds for, when given; its WHEN stands on
// the trigger's first line).
Trigger new_stamp(std::string name, std::string event, std::string table, std::string when = {},
                  std::vector<std::string> columns = {}) {
  Trigger t = after(std::move(name), std::move(event), std::move(table),
                    "  UPDATE listing_stamp SET stamp = random();\n", std::move(when));
  t.when_inline = true;
  t.columns = std::move(columns);
  return t;
}

std::vector<Trigger> listing_stamp_triggers() {
  std::vector<Trigger> out;
  for (const auto& [event, suffix] : {std::pair{"INSERT", "_ins"}, {"DELETE", "_del"}, {"UPDATE", "_upd"}}) {
    out.push_back(new_stamp(std::string("trg_listing_stamp_collection") + suffix, event, "collection_items"));
    out.push_back(new_stamp(std::string("trg_listing_stamp_owned") + suffix, event, "owned_printings"));
  }
  // An owned printing's row written in any way, whether or not owned_printings changes with it.
  out.push_back(
      new_stamp("trg_listing_stamp_printings_ins", "INSERT", "card_printings", with_row(kPrintingOwned, "new")));
  out.push_back(
      new_stamp("trg_listing_stamp_printings_del", "DELETE", "card_printings", with_row(kPrintingOwned, "old")));
  out.push_back(new_stamp("trg_listing_stamp_printings_upd", "UPDATE", "card_printings",
                          with_row(kPrintingOwned, "old") + " OR " + with_row(kPrintingOwned, "new"),
                          kPrintingColumns));
  // A card that comes or goes adds or takes away its owned printings' rows (the listing joins cards).
  out.push_back(new_stamp("trg_listing_stamp_cards_ins", "INSERT", "cards", with_row(kCardOwned, "new")));
  out.push_back(new_stamp("trg_listing_stamp_cards_del", "DELETE", "cards", with_row(kCardOwned, "old")));
  out.push_back(new_stamp("trg_listing_stamp_cards_upd", "UPDATE", "cards",
                          with_row(kCardOwned, "old") + " OR " + with_row(kCardOwned, "new"), kCardColumns));
  return out;
}

}  // namespace

std::string listing_stamp_schema() {
  return "CREATE TABLE IF NOT EXISTS listing_stamp (id INTEGER PRIMARY KEY CHECK (id = 1), stamp INTEGER NOT NULL);\n"
         "INSERT OR REPLACE INTO listing_stamp (id, stamp) VALUES (1, random());\n" +
         made(listing_stamp_triggers(), Made::if_missing);
}

// ---- the search's triggers (steps 16, 19, 26 and 27) ----

namespace {

// The listing's statement for the cards of `cards`, from the printing `printing`.
Trigger default_listing_trigger(const CardListing& listing, std::string_view printing, std::string_view cards) {
  return after("trg_default_printing_ins", "INSERT", "default_printing",
               "  UPDATE cards SET " + std::string(listing.columns) + " = (" + std::string(listing.of) + " " +
                   std::string(printing) + ") WHERE " + std::string(cards) + ";\n");
}

// The cards' listing of `listing`, made anew: of a default printing's own row changed, of a default
// printing that comes, changes or goes, of a card that comes (its row of default_printing written
// before it).
std::vector<Trigger> listing_records(const CardListing& listing) {
  const bool named = listing.folded_name;
  const auto of = [&](std::string_view printing) {
    return std::string(listing.columns) + " = (" + std::string(listing.of) + " " + std::string(printing) + ")";
  };
  Trigger changed =
      after("trg_printings_listing_upd", "UPDATE", "card_printings",
            std::string("  UPDATE cards SET default_rarity = new.rarity, default_set_code = new.set_code,\n"
                        "                   default_released_at = new.released_at") +
                (named ? ", default_name_folded = new.name_folded" : "") +
                "\n  WHERE oracle_id = new.oracle_id AND default_scryfall_id = new.scryfall_id;\n",
            std::string("new.rarity IS NOT old.rarity OR new.set_code IS NOT old.set_code\n"
                        "                  OR new.released_at IS NOT old.released_at") +
                (named ? " OR new.name_folded IS NOT old.name_folded" : ""));
  changed.columns = {"rarity", "set_code", "released_at"};
  if (named) changed.columns.push_back("name_folded");
  return {
      std::move(changed), default_listing_trigger(listing, "new.scryfall_id", "oracle_id = new.oracle_id"),
      after("trg_default_printing_upd", "UPDATE", "default_printing",
            "  UPDATE cards SET " + of("NULL") + " WHERE oracle_id = old.oracle_id AND old.oracle_id IS NOT " +
                "new.oracle_id;\n  UPDATE cards SET " + of("new.scryfall_id") + " WHERE oracle_id = new.oracle_id;\n"),
      after("trg_default_printing_del", "DELETE", "default_printing",
            "  UPDATE cards SET " + of("NULL") + " WHERE oracle_id = old.oracle_id;\n"),
      after("trg_cards_listing_ins", "INSERT", "cards",
            "  UPDATE cards SET " + of("(SELECT scryfall_id FROM default_printing WHERE oracle_id = new.oracle_id)") +
                "\n  WHERE rowid = new.rowid;\n",
            "EXISTS (SELECT 1 FROM default_printing WHERE oracle_id = new.oracle_id)")};
}

// The trigram index printing_names over the printings' folded names, and a printing's folded name back
// to NULL when its name changes.
std::vector<Trigger> printing_names_triggers() {
  return {after("trg_printings_name_ins", "INSERT", "card_printings",
                "  INSERT INTO printing_names (rowid, name_folded) VALUES (new.rowid, new.name_folded);\n",
                "new.name_folded IS NOT NULL"),
          after("trg_printings_name_del", "DELETE", "card_printings",
                "  INSERT INTO printing_names (printing_names, rowid, name_folded) VALUES ('delete', old.rowid, "
                "old.name_folded);\n",
                "old.name_folded IS NOT NULL"),
          on_change("trg_printings_name_upd", "card_printings", {"name_folded"},
                    "  INSERT INTO printing_names (printing_names, rowid, name_folded)\n"
                    "    SELECT 'delete', old.rowid, old.name_folded WHERE old.name_folded IS NOT NULL;\n"
                    "  INSERT INTO printing_names (rowid, name_folded) SELECT new.rowid, new.name_folded WHERE "
                    "new.name_folded IS NOT NULL;\n"),
          with_columns(after("trg_printings_renamed", "UPDATE", "card_printings",
                             "  UPDATE card_printings SET name_folded = NULL WHERE rowid = new.rowid;\n",
                             "new.name IS NOT old.name AND new.name_folded IS NOT NULL"),
                       {"name"})};
}

constexpr const char* kPrintingCountTrigger = "trg_printings_count_ins";

// The cards of `cards` lose their printing facts.
std::string printing_facts_cleared(std::string_view cards) {
  return "  UPDATE cards SET printing_count = NULL, printings_name_folded = NULL\n  WHERE " + std::string(cards) +
         " AND printing_count IS NOT NULL;\n";
}

// A card's legal formats back to NULL when its legalities change and the same write leaves them, and
// its printing facts when a printing of it comes, goes, moves to another card or its folded name
// changes.
std::vector<Trigger> card_facts_records() {
  return {
      with_columns(after("trg_cards_legalities_changed", "UPDATE", "cards",
                         "  UPDATE cards SET legal_formats = NULL WHERE rowid = new.rowid;\n",
                         "new.legalities IS NOT old.legalities AND new.legal_formats IS NOT NULL\n"
                         "                  AND new.legal_formats IS old.legal_formats"),
                   {"legalities"}),
      after(kPrintingCountTrigger, "INSERT", "card_printings", printing_facts_cleared("oracle_id = new.oracle_id")),
      after("trg_printings_count_del", "DELETE", "card_printings", printing_facts_cleared("oracle_id = old.oracle_id")),
      on_change("trg_printings_count_upd", "card_printings", {"oracle_id", "name_folded"},
                printing_facts_cleared("oracle_id IN (old.oracle_id, new.oracle_id)"))};
}

// The three names of the card row `row` ("new.", "old." or ""): whether any is there, and the entry.
std::string any_card_name(std::string_view row) {
  return replace_all(
      "{R}default_name_folded IS NOT NULL OR {R}name_folded IS NOT NULL OR {R}name_ocr_folded IS NOT NULL", "{R}", row);
}
std::string card_name_entry(std::string_view row) {
  return replace_all("{R}rowid, {R}default_name_folded, {R}name_folded, {R}name_ocr_folded", "{R}", row);
}
constexpr const char* kNameColumns = "(rowid, default_name_folded, name_folded, name_ocr_folded)";
constexpr const char* kNameDeleteColumns = "(card_names, rowid, default_name_folded, name_folded, name_ocr_folded)";
constexpr std::string_view kCardNameTriggers[] = {"trg_cards_names_ins", "trg_cards_names_del", "trg_cards_names_upd"};

// The trigram index card_names over the cards' three folded names (its three triggers, kCardNameTriggers),
// and the card's own folds back to NULL when its name changes.
std::vector<Trigger> card_names_records() {
  const std::string insert = std::string("  INSERT INTO card_names ") + kNameColumns + "\n    ";
  const std::string remove = std::string("  INSERT INTO card_names ") + kNameDeleteColumns + "\n    ";
  return {
      after("trg_cards_names_ins", "INSERT", "cards", insert + "VALUES (" + card_name_entry("new.") + ");\n",
            any_card_name("new.")),
      after("trg_cards_names_del", "DELETE", "cards", remove + "VALUES ('delete', " + card_name_entry("old.") + ");\n",
            any_card_name("old.")),
      with_columns(after("trg_cards_names_upd", "UPDATE", "cards",
                         remove + "SELECT 'delete', " + card_name_entry("old.") + "\n    WHERE " +
                             any_card_name("old.") + ";\n" + insert + "SELECT " + card_name_entry("new.") +
                             "\n    WHERE " + any_card_name("new.") + ";\n",
                         "new.default_name_folded IS NOT old.default_name_folded OR new.name_folded IS NOT "
                         "old.name_folded\n                  OR new.name_ocr_folded IS NOT old.name_ocr_folded"),
                   {"default_name_folded", "name_folded", "name_ocr_folded"}),
      with_columns(after("trg_cards_renamed", "UPDATE", "cards",
                         "  UPDATE cards SET name_folded = NULL, name_ocr_folded = NULL WHERE rowid = new.rowid;\n",
                         "new.name IS NOT old.name AND (new.name_folded IS NOT NULL OR new.name_ocr_folded IS NOT "
                         "NULL)"),
                   {"name"}),
  };
}

}  // namespace

std::string search_triggers(const CardListing& listing) {
  return made(joined(printing_names_triggers(), listing_records(listing)), Made::anew);
}

std::string card_names_triggers() { return made(card_names_records(), Made::as_is); }
std::string card_names_triggers_dropped() { return dropped(card_names_records()); }

std::string_view card_names_from_rows_sql() {
  static const std::string sql =
      std::string("\nINSERT INTO card_names (card_names) VALUES ('delete-all');\nINSERT INTO card_names ") +
      kNameColumns + "\nSELECT " + card_name_entry("") + " FROM cards\nWHERE " + any_card_name("") + ";\n";
  return sql;
}

std::string card_facts_triggers() { return made(card_facts_records(), Made::as_is); }
std::string card_facts_triggers_dropped() { return dropped(card_facts_records()); }

// ---- the set-based forms ----

namespace {

BulkForm bulk_form(const Trigger& trigger, std::string over_rows) {
  return {trigger.name, trigger_sql(trigger), std::move(over_rows)};
}

}  // namespace

std::string_view staged_portfolio_pairs_sql() {
  static const std::string sql = staged_pairs("", "");
  return sql;
}

BulkForm history_count_bulk_form() {
  return bulk_form(named(row_counts_triggers(), kRowCountTrigger), row_count_moved("+ ?1"));
}

BulkForm latest_prices_bulk_form() {
  return bulk_form(named(collection_reads_triggers(), kLatestPricesTrigger), latest_prices_insert(kHistoryRowsAfter));
}

BulkForm default_listing_bulk_form() {
  std::string over_rows =
      default_listing_trigger(kCardListing,
                              "(SELECT scryfall_id FROM default_printing WHERE oracle_id = cards.oracle_id)",
                              "EXISTS (SELECT 1 FROM default_printing d WHERE d.oracle_id = cards.oracle_id AND "
                              "d.rowid > ?1)")
          .body;
  over_rows.pop_back();  // its last newline
  return bulk_form(default_listing_trigger(kCardListing, "new.scryfall_id", "oracle_id = new.oracle_id"),
                   std::move(over_rows));
}

BulkForm new_printings_bulk_form() {
  // (The cards' ids are collected once, not looked up per card through their index.)
  return bulk_form(named(card_facts_records(), kPrintingCountTrigger),
                   printing_facts_cleared("+oracle_id IN (SELECT oracle_id FROM card_printings WHERE rowid > ?1)"));
}

std::vector<BulkForm> card_names_bulk_forms() {
  const std::vector<Trigger> records = card_names_records();
  std::vector<BulkForm> out;
  for (std::string_view name : kCardNameTriggers) out.push_back(bulk_form(named(records, name), {}));
  return out;
}

// ---- the declared triggers ----

namespace {

// Every declared trigger, in the order of the steps that make them (a trigger a later step makes
// anew stands again).
std::vector<Trigger> every_declared_trigger() {
  std::vector<Trigger> out = joined(printing_names_triggers(), listing_records(kCardListingV16));
  for (std::vector<Trigger> step :
       {listing_records(kCardListing), portfolio_triggers(), collection_reads_triggers(),
        portfolio_outside_batch_triggers(), portfolio_staging_triggers(), owned_labels_triggers(), card_names_records(),
        card_facts_records(), row_counts_triggers(), listing_stamp_triggers()})
    out = joined(std::move(out), std::move(step));
  return out;
}

}  // namespace

std::vector<std::string> declared_triggers_on(std::string_view table) {
  static const std::vector<Trigger> declared = every_declared_trigger();
  std::vector<std::string> out;
  for (const Trigger& t : declared)
    if (t.table == table && std::ranges::find(out, t.name) == out.end()) out.push_back(t.name);
  return out;
}

// ---- the rows the rebuilds write ----

std::string_view oracle_price_fallback_rows_sql() {
  return R"sql(SELECT o.oracle_id, MIN(p.usd), MIN(p.usd_foil), MIN(p.eur)
FROM card_printings o
JOIN prices p ON p.scryfall_id = o.scryfall_id
WHERE p.usd IS NOT NULL OR p.eur IS NOT NULL
GROUP BY o.oracle_id)sql";
}

// The printings are read in their stored order and sorted once: through the index of card and release
// date, each printing's id would be read from its row at a random place of the table. Either way the
// cards come in the order of their ids.
std::string_view default_printing_rows_sql() {
  return R"sql(SELECT oracle_id, scryfall_id FROM (
  SELECT oracle_id, scryfall_id,
         ROW_NUMBER() OVER (PARTITION BY oracle_id ORDER BY released_at DESC, scryfall_id DESC) AS rn
  FROM card_printings NOT INDEXED
)
WHERE rn = 1)sql";
}

std::string_view printing_facts_rows_sql() {
  return R"sql(SELECT oracle_id, COUNT(*), CASE WHEN COUNT(name_folded) = COUNT(*) AND MIN(name_folded) = MAX(name_folded) THEN MIN(name_folded) END
FROM card_printings NOT INDEXED GROUP BY oracle_id)sql";
}

// ---- the declarations ----

namespace {

// One text per row: the columns of `from` joined by commas, each through quote() (a column written
// "~x" is a sum, rounded to 1e-6 first, -0 read as 0), in the order of `order`. `with` goes before the
// SELECT (a CTE naming the columns of a query).
std::string rows_of(const std::vector<std::string>& columns, std::string_view from, std::string_view order,
                    std::string_view with = {}) {
  std::string sql = std::string(with) + "SELECT ";
  bool first = true;
  for (const std::string& c : columns) {
    if (!first) sql += " || ',' || ";
    first = false;
    sql += c.starts_with('~') ? "quote(round(" + c.substr(1) + ", 6) + 0)" : "quote(" + c + ")";
  }
  return sql + " FROM " + std::string(from) + " ORDER BY " + std::string(order);
}

// A query's rows under the column names of `columns` ("r(a, b)").
std::string named(std::string_view columns, const std::string& query) {
  return "WITH " + std::string(columns) + " AS (" + query + ") ";
}

std::vector<StoredTable> declare() {
  std::vector<StoredTable> out;
  out.push_back(
      {"portfolio_snapshots",
       {"collection_items", "price_history", "card_printings"},
       rows_of({"game", "captured_at", "pairs", "~usd", "~eur", "~tix"}, "portfolio_snapshots", "game, captured_at"),
       rows_of({"game", "captured_at", "pairs", "~usd", "~eur", "~tix"}, "r", "game, captured_at",
               named("r(game, captured_at, pairs, usd, eur, tix)",
                     portfolio_pairs_select(kEveryPair, "ci", "h", "p", "1")))});
  const std::string label = std::string("CASE WHEN c.oracle_id IS NULL THEN NULL ELSE ");
  out.push_back(
      {"owned_printings",
       {"collection_items", "card_printings", "cards", "prices", "oracle_price_fallback"},
       rows_of({"scryfall_id", "game", "oracle_id", "set_code", "rarity", "usd", "usd_foil", "eur", "eur_foil", "tix",
                "color_label", "type_label"},
               "owned_printings", "scryfall_id"),
       rows_of({"p.scryfall_id", "p.game", "p.oracle_id", "p.set_code", "p.rarity", "pr.usd", "pr.usd_foil", "pr.eur",
                "pr.eur_foil", "pr.tix", label + kColorLabel + " END", label + kTypeLabel + " END"},
               "(SELECT DISTINCT scryfall_id FROM collection_items) o JOIN card_printings p ON p.scryfall_id = "
               "o.scryfall_id JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id LEFT JOIN cards c ON "
               "c.oracle_id = p.oracle_id",
               "p.scryfall_id")});
  const std::vector<std::string> latest_columns = {"scryfall_id", "latest_at",  "latest_id", "latest_usd",
                                                   "latest_eur",  "latest_tix", "prev_at",   "prev_id",
                                                   "prev_usd",    "prev_eur",   "prev_tix"};
  out.push_back(
      {"printing_latest_prices",
       {"price_history"},
       rows_of(latest_columns, "printing_latest_prices", "scryfall_id"),
       rows_of(latest_columns, "r", "scryfall_id",
               named("r(scryfall_id, latest_at, latest_id, latest_usd, latest_eur, latest_tix, prev_at, prev_id, "
                     "prev_usd, prev_eur, prev_tix)",
                     kLatestPricesOfHistory))});
  out.push_back({"row_counts",
                 {"price_history"},
                 rows_of({"name", "row_count"}, "row_counts", "name"),
                 rows_of({"name", "row_count"}, "r", "name", named("r(name, row_count)", kHistoryCountNow))});

  // Kept by the rebuilds.
  const std::vector<std::string> fallback_columns = {"oracle_id", "usd", "usd_foil", "eur"};
  out.push_back({"oracle_price_fallback",
                 {"card_printings", "prices"},
                 rows_of(fallback_columns, "oracle_price_fallback", "oracle_id"),
                 rows_of(fallback_columns, "r", "oracle_id",
                         named("r(oracle_id, usd, usd_foil, eur)", std::string(oracle_price_fallback_rows_sql()))),
                 true});
  out.push_back({"default_printing",
                 {"card_printings", "cards"},
                 rows_of({"oracle_id", "scryfall_id"}, "default_printing", "oracle_id"),
                 rows_of({"oracle_id", "scryfall_id"}, "r", "oracle_id",
                         named("r(oracle_id, scryfall_id)", std::string(default_printing_rows_sql()))),
                 true});
  // A card's listing is its default printing's row of printing_listing (all NULL when it has no default
  // printing or that printing does not exist).
  constexpr const char* kListed =
      "cards c LEFT JOIN default_printing d ON d.oracle_id = c.oracle_id LEFT JOIN printing_listing l ON "
      "l.scryfall_id = d.scryfall_id";
  out.push_back({"cards.listing",
                 {"cards", "default_printing", "card_printings"},
                 rows_of({"oracle_id", "default_scryfall_id", "default_rarity", "default_set_code",
                          "default_released_at", "default_name_folded"},
                         "cards", "oracle_id"),
                 rows_of({"c.oracle_id", "l.scryfall_id", "l.rarity", "l.set_code", "l.released_at", "l.name_folded"},
                         kListed, "c.oracle_id"),
                 true});
  out.push_back({"cards.sort_prices",
                 {"cards", "default_printing", "card_printings", "prices", "oracle_price_fallback"},
                 rows_of({"oracle_id", "sort_usd", "sort_eur", "sort_tix"}, "cards", "oracle_id"),
                 rows_of({"c.oracle_id", "l.usd", "l.eur", "l.tix"}, kListed, "c.oracle_id"),
                 true});
  out.push_back(
      {"cards.printing_facts",
       {"cards", "card_printings"},
       rows_of({"oracle_id", "printing_count", "printings_name_folded"}, "cards", "oracle_id"),
       rows_of({"c.oracle_id", "COALESCE(f.printing_count, 0)", "f.printings_name_folded"},
               "cards c LEFT JOIN f ON f.oracle_id = c.oracle_id", "c.oracle_id",
               named("f(oracle_id, printing_count, printings_name_folded)", std::string(printing_facts_rows_sql()))),
       true});
  return out;
}

}  // namespace

const std::vector<StoredTable>& stored_tables() {
  static const std::vector<StoredTable> tables = declare();
  return tables;
}

}  // namespace tcg::db
