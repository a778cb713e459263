#pragma once
// Every table and column the schema derives from other tables, each listed once here, and how it is
// kept. Kept by row triggers, whoever writes (no SQL function of ours in them, so any SQLite client may
// write the sources), every trigger declared below as a Trigger record (from the schema version given):
// - portfolio_snapshots (21): per game and capture time of the history, the collection's value at that
//   time's prices in each currency, with the number of (entry, history row) pairs; a time without pairs
//   has no row. Inside a collection batch (portfolio_batch holds its row) the entries' writes are staged
//   in portfolio_pending and added at its end (23); both are empty outside a batch's transaction.
// - owned_printings (22): per printing that has an entry and a card_printings row, its game, card, set
//   code, rarity and effective prices; its card's colour and type groups color_label and type_label
//   (25; NULL while the card has no row).
// - printing_latest_prices (22): per printing of the history, the first written row of its newest
//   capture time and of the newest time before that.
// - row_counts (28): the number of price_history rows.
// - listing_stamp (29): a random value replaced on every write the collection listing shows (see
//   db/listing_stamp.hpp); it has nothing to recompute.
// - cards.default_scryfall_id, default_rarity, default_set_code, default_released_at and
//   default_name_folded (16; the folded name 19): the card's row of default_printing when that printing
//   exists, with its columns, else NULL; with them cards.sort_usd, sort_eur and sort_tix as of that
//   write (the view printing_listing holds what is copied).
// - printing_names (16): the trigram index over card_printings.name_folded, which goes back to NULL
//   when the printing's name changes.
// - card_names (26): the trigram index over cards.default_name_folded, name_folded and
//   name_ocr_folded; the card's name_folded and name_ocr_folded go back to NULL when its name changes.
// - cards.legal_formats goes back to NULL when the legalities change (and the same write leaves it),
//   cards.printing_count and printings_name_folded when a printing of the card comes, goes, moves to
//   another card or its folded name changes (27).
// Written by the rebuilds of db/derived_tables.hpp, which follow every write of their sources:
// - oracle_price_fallback (13) and default_printing (7);
// - card_printings.name_folded (16), cards.name_folded and name_ocr_folded (26): the names folded
//   (NULL until folded; the searches fold such rows themselves);
// - cards.legal_formats, printing_count and printings_name_folded (27; NULL until filled; the searches
//   read the sources of such rows themselves);
// - cards.sort_usd, sort_eur and sort_tix, brought to the default printing's effective prices after
//   prices change.
//
// Declared here: the schema texts that make them (a table, its first fill and its row triggers, per
// step of the migrations that made or changed it), the set-based form of a trigger that a bulk write
// sets aside, and for each table with rows to recompute its sources and a query that recomputes its
// rows from them alone (stored_tables()). The migrations install these texts; the bulk writers (db::CollectionBatch,
// db::NewHistoryWrite, db::NewPrintingsWrite and the rebuilds) take their set-based forms; the price
// rule a collection copy is valued by is the one the price model builds its queries from.
#include <string>
#include <string_view>
#include <vector>

namespace tcg::db {

// ---- the price rule of one collection copy ----

// A copy's value factor by its condition code, compared exactly (case-sensitive); NM, NULL and any
// other text count kOtherConditionFactor. The factors are SQL number literals.
struct ConditionFactor {
  std::string_view code;
  std::string_view factor;
};
inline constexpr ConditionFactor kConditionFactors[] = {{"LP", "0.85"}, {"MP", "0.7"}, {"HP", "0.55"}, {"DMG", "0.35"}};
inline constexpr std::string_view kOtherConditionFactor = "1.0";

// The factor of the copy `row`: "(CASE ci.condition WHEN 'LP' THEN 0.85 … ELSE 1.0 END)" for "ci".
std::string condition_factor_sql(std::string_view row);

// The price of one copy `row` before its condition: a copy whose foil flag is exactly 1 at `foil`, else
// `normal`, else 0; any other copy at `normal`, else 0.
std::string copy_price_sql(std::string_view row, std::string_view foil, std::string_view normal);

// The sums' upsert: `rows` (game, captured_at, pairs, usd, eur, tix) added to portfolio_snapshots, a
// time already there taking their pairs and values on top of its own. The sums' triggers, the end of a
// collection batch and db::CollectionBatch add their pairs through it.
std::string portfolio_sums_added(std::string_view rows);

// ---- the triggers ----

// A row trigger as declared. Every trigger text below is written from such a record by trigger_sql,
// and the set-based forms and declared_triggers_on read the records, not the texts.
//
// A shipped trigger's text is frozen: databases in users' hands hold it in sqlite_master as the step
// that made it wrote it, a restore compares a backup's schema with the texts of a database made anew at
// its version (db::schema_difference), and a bulk write sets a trigger aside only when the stored text
// is the declared one. A record that words a shipped trigger otherwise, even by a space, needs a
// migration step that makes it anew (and the checked-in text of the stored triggers the tests compare,
// tests/db/stored_triggers.txt, anew).
struct Trigger {
  std::string name;
  std::string table;
  std::string timing = "AFTER";      // or BEFORE
  std::string event;                 // INSERT, DELETE or UPDATE
  std::vector<std::string> columns;  // an update's OF list (none: any column)
  std::string when;                  // its condition (none when empty)
  // Whether the condition stands on the first line as " WHEN c" rather than on a line of its own as
  // "FOR EACH ROW WHEN c" (the listing stamp's triggers were written so).
  bool when_inline = false;
  std::string body;  // its statements, each line ending in a newline
};

// The one writer of a trigger's text, as sqlite_master holds it: "CREATE TRIGGER name AFTER UPDATE OF
// a, b ON t\nFOR EACH ROW WHEN c\nBEGIN\n" body "END".
std::string trigger_sql(const Trigger& trigger);

// ---- the declarations ----

struct StoredTable {
  std::string_view table;
  // The tables whose writes move its rows.
  std::vector<std::string_view> sources;
  // Its rows as stored and as recomputed from the sources, one text per row in the same order, so that
  // a kept table is right exactly when the two give the same rows. Sums compare rounded to 1e-6.
  std::string stored;
  std::string recomputed;
  // Kept by the rebuilds of db/derived_tables.hpp, which every write of its sources is followed by
  // (rebuild_oracle_price_fallback, then rebuild_default_printing), rather than by its triggers alone:
  // its rows equal the recompute once those have run.
  bool rebuilt = false;
};

// Every stored table that has rows to recompute: those kept by triggers, then those the rebuilds keep.
// Of cards, three groups of columns are declared each on its own (table "cards.…"): the listing of the
// default printing, the sort prices and the printing facts.
const std::vector<StoredTable>& stored_tables();

// ---- the schema texts, per migration step ----
// Each makes its tables if missing, fills them from the sources and makes their triggers anew; each
// can be repeated.

std::string portfolio_schema();         // 21: portfolio_snapshots
std::string collection_reads_schema();  // 22: owned_printings, printing_latest_prices
std::string portfolio_batch_schema();   // 23: the staging of a collection batch
std::string owned_labels_schema();      // 25: owned_printings' groups (after their columns exist)
std::string row_counts_schema();        // 28: row_counts
std::string listing_stamp_schema();     // 29: listing_stamp

// ---- the set-based forms ----

// The staged entries' pairs of a collection batch, one row per staged printing and history row of it:
// game, captured_at, pairs, usd, eur, tix, to be added to portfolio_snapshots.
std::string_view staged_portfolio_pairs_sql();

// A row trigger that a bulk write sets aside, and the one statement that does its work for all the
// rows the write added.
struct BulkForm {
  std::string trigger;
  std::string declared;   // the trigger as sqlite_master holds it
  std::string over_rows;  // its work over the written rows
};
// The history's row count: ?1 is the number of rows written.
BulkForm history_count_bulk_form();
// The history's pairs of latest prices: ?1 is the greatest history id before the write; the printings
// take their rows one after another, each printing's rows in the order written.
BulkForm latest_prices_bulk_form();

// The cards' listing of their default printing, kept by the triggers of default_printing (schema
// version 16 on; kept with the search's schema), in the form a version keeps it: its columns and the
// row of printing_listing that fills them, to be followed by the printing's id. Version 16 made it
// without the default printing's folded name, version 19 with it; each step makes its own form, so a
// database migrated step by step has exactly the triggers of one made anew at its version.
struct CardListing {
  std::string_view columns;
  std::string_view of;
  bool folded_name;
};
inline constexpr CardListing kCardListingV16 = {
    "(default_scryfall_id, default_rarity, default_set_code, default_released_at, sort_usd, sort_eur, sort_tix)",
    "SELECT scryfall_id, rarity, set_code, released_at, usd, eur, tix FROM printing_listing WHERE scryfall_id =",
    false};
inline constexpr CardListing kCardListing = {
    "(default_scryfall_id, default_rarity, default_set_code, default_released_at, sort_usd, sort_eur, sort_tix, "
    "default_name_folded)",
    "SELECT scryfall_id, rarity, set_code, released_at, usd, eur, tix, name_folded FROM printing_listing "
    "WHERE scryfall_id =",
    true};
// The search's triggers of the printings and the listing, each made anew, in the listing's form: the
// printing name index's, a renamed printing's, and the listing's (of a default printing's own row
// changed, of a default printing that comes, changes or goes, of a card that comes, its row of
// default_printing written before it).
std::string search_triggers(const CardListing& listing);
// ?1 is the greatest default_printing rowid before the write: every card of a row above it takes its
// listing, in the cards' stored order.
BulkForm default_listing_bulk_form();

// The cards' facts (schema version 27 on; kept with the search's schema): legal_formats goes back to
// NULL when the legalities change, printing_count and printings_name_folded when a printing of the card
// comes, goes, moves to another card or its folded name changes; the four triggers, made after the step
// dropped them (each where it is).
std::string card_facts_triggers();
std::string card_facts_triggers_dropped();
// ?1 is the greatest card_printings rowid before the write: every card of a printing above it.
BulkForm new_printings_bulk_form();

// The trigram index card_names over the cards' three folded names (schema version 26 on; kept with the
// search's schema): its three triggers and a renamed card's (each text followed by its semicolon, made
// after the step dropped them, each where it is), the three's declared forms in the order they are
// made, and the index built from the rows in their place, with the entries they would have made (a card
// whose three names are all NULL has none).
std::string card_names_triggers();
std::string card_names_triggers_dropped();
std::vector<BulkForm> card_names_bulk_forms();
std::string_view card_names_from_rows_sql();

// The triggers the schema texts above make on `table`, by name, each once in the order first made.
std::vector<std::string> declared_triggers_on(std::string_view table);

// ---- the rows the rebuilds write, each their recompute too ----

// oracle_price_fallback's rows (oracle_id, usd, usd_foil, eur): per card id the lowest stored usd,
// usd_foil and eur over the printings that have a usd or an eur price.
std::string_view oracle_price_fallback_rows_sql();
// default_printing's rows (oracle_id, scryfall_id): per card id its printing with the latest release
// date, the greatest printing id among equal dates, printings without a date last; the cards come in
// the order of their ids.
std::string_view default_printing_rows_sql();
// Per card id with printings: oracle_id, printing_count, printings_name_folded (the folded name all its
// printings share; NULL when they differ or one is not folded), from one pass over the printings.
std::string_view printing_facts_rows_sql();

}  // namespace tcg::db
