#pragma once
// The one writer of the card tables for the catalogue importers of the four games, and the small rules
// they share: fetching a catalogue document, reading a price, rebuilding the default printings.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http.hpp"
#include "base/json.hpp"
#include "db/sqlite.hpp"
#include "import/progress.hpp"

namespace tcg {

// Largest catalogue document read into memory (the whole Yu-Gi-Oh! card list is far below it).
inline constexpr uint64_t kMaxCatalogBody = 512ull << 20;

// Fetches one catalogue document into memory: the catalogue user agent, the body cap (`max_body`, at
// most kMaxCatalogBody), and one limit on the whole request (no separate stall limit).
Result<http::Response> fetch_catalog_document(std::string url, std::chrono::seconds limit,
                                              uint64_t max_body = kMaxCatalogBody);

// A price written as text (a finite decimal number, parse_decimal) or as a finite JSON number.
std::optional<double> price_value(DocView value);

std::string join_texts(const std::vector<std::string>& parts, std::string_view separator);

// The columns one game's importer writes into one of the catalogue tables.
struct CatalogColumns {
  // Bound from the importer's values in this order (?1, ?2, …); the first is the row's key (none for the
  // price history, which only appends). On a conflict every other one takes its new value.
  std::vector<std::string_view> bound = {};
  // Bound columns that only an insert writes: a conflicting row keeps its own value (a derived value
  // such as a folded name, which the row's triggers clear when its source changes).
  std::vector<std::string_view> insert_only = {};
  // Columns with the SQL literal they get on insert; a row that exists keeps what it has. Columns named
  // nowhere get their default.
  std::vector<std::pair<std::string_view, std::string_view>> fixed = {};
  // When set, a conflicting row is updated only where this condition holds.
  std::string_view update_when = {};
  // Whether one import writes the same key many times (a card once per printing). Staged, such a
  // table's rows are collapsed to one per key before they are written: the row goes in where the key
  // first came, with the values of its last row, which is what the rows one after another leave. Only
  // for columns without insert_only and update_when, whose outcome depends on the rows between.
  bool repeats = false;
};

// What one game's importer writes: its columns of cards, card_printings, sets, prices and price_history.
struct GameCatalog {
  std::string_view game{};
  // The `source` of its price history rows.
  std::string_view price_source{};
  // Whether its rows carry the game in their `game` column. Without, new rows take the column's default
  // ('mtg') and an update leaves it as it is.
  bool game_column = true;
  CatalogColumns cards{}, printings{}, sets{}, prices{}, history{};
};

// The one writer of `prices` and `price_history`: the catalogue writer's price writes and the price
// refresh both go through it. Prepared from a description's price columns and price source (the rest of
// the description is not read): price() upserts a printing's current prices by the first bound column,
// history() appends one history row with the source.
class PriceWriter {
 public:
  static Result<PriceWriter> prepare(db::Connection& conn, const GameCatalog& game);

  template <class... Ts>
  Status price(const Ts&... values) {
    return price_.execute(values...);
  }
  template <class... Ts>
  Status history(const Ts&... values) {
    return history_.execute(values...);
  }
  // Lets go of the statements' last rows, so a transaction the writes ran in can end cleanly.
  void reset() {
    price_.reset();
    history_.reset();
  }

 private:
  friend class CatalogWriter;
  db::Statement price_, history_;
};

// The five writes of an import run on one connection: prepared once from the game's description, each
// executed with the bound values in their order. The writer adds the game (its column, and the guard
// that a set code another game owns keeps that game's row) and the price source, and counts the rows
// written: cards, printings and sets per upsert, prices recorded per history row.
//
// Staged, the writes only collect the rows (in temporary tables of the connection); flush() then writes
// them table by table, the cards first, each table in one statement in the order the rows came (so a
// later row of a key wins as it would row by row), rebuilds the default printings
// (refresh_default_printings), and builds a table's secondary indexes once afterwards when it gets more
// new rows than it held (the cards' after the rebuild, which rewrites them); what else a table's bulk
// write keeps at once instead of row by row is db::StagedWrite's. The stored rows are those
// of the direct writes followed by that rebuild. Nothing reads the staged rows from the catalogue tables
// before flush(); it must run inside the import's transaction, as its last write.
class CatalogWriter {
 public:
  enum class Writes { Direct, Staged };
  static Result<CatalogWriter> prepare(db::Connection& conn, const GameCatalog& game, Writes writes = Writes::Direct);

  // Writes the staged rows and rebuilds the default printings (nothing for direct writes, whose
  // importer rebuilds them itself).
  Status flush();

  template <class... Ts>
  Status card(const Ts&... values) {
    return counted(card_, card_game_, counts_.cards_upserted, values...);
  }
  template <class... Ts>
  Status printing(const Ts&... values) {
    return counted(printing_, printing_game_, counts_.printings_upserted, values...);
  }
  template <class... Ts>
  Status set(const Ts&... values) {
    return counted(set_, set_game_, counts_.sets_upserted, values...);
  }
  template <class... Ts>
  Status price(const Ts&... values) {
    return prices_.price(values...);
  }
  template <class... Ts>
  Status history(const Ts&... values) {
    TCG_TRY(prices_.history(values...));
    ++counts_.prices_recorded;
    return ok();
  }

  const ImportSummary& counts() const { return counts_; }

 private:
  // One write: the values from ?1, and the game at `game_index` when the statement names it (not 0).
  template <class... Ts>
  Status counted(db::Statement& st, int game_index, uint64_t& count, const Ts&... values) {
    st.reset();
    st.bind_all(values...);
    if (game_index) st.bind(game_index, game_id_);
    TCG_TRY(st.run());
    ++count;
    return ok();
  }

  db::Statement card_, printing_, set_;
  // Direct writes: the price writer itself; staged: the same two statements writing the staging tables.
  PriceWriter prices_;
  ImportSummary counts_;
  // Direct writes only: the game and the parameter each statement takes it at (0: none).
  std::string game_id_;
  int card_game_ = 0, printing_game_ = 0, set_game_ = 0;
  // Staged writes only: what flush() writes with.
  const GameCatalog* game_ = nullptr;
  db::Connection* conn_ = nullptr;
};

// Rebuilds default_printing for every game (per card, the printing with the latest release date, the
// greatest printing id among equal dates, undated ones last), inside the caller's transaction if any.
Status refresh_default_printings(db::Connection& conn);

}  // namespace tcg
