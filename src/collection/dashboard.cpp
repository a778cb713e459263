#include "collection/dashboard.hpp"

#include "catalog/card_record.hpp"
#include "catalog/pricing.hpp"
#include "collection/copy_values.hpp"
#include "core/games.hpp"
#include "core/settings.hpp"
#include "db/ordered_walk.hpp"

namespace tcg {

void write_dashboard_figures(Json& obj, const DashboardFigures& f) {
  write_members(obj, "collection_value_usd", f.collection_value_usd, "cards_owned", f.cards_owned, "unique_cards_owned",
                f.unique_cards_owned, "deck_count", f.deck_count, "wishlist_count", f.wishlist_count,
                "wishlist_value_usd", f.wishlist_value_usd, "card_db_count", f.card_db_count, "last_sync_at",
                f.last_sync_at);
}

namespace {

// The first row of a statement over the active game (bound as ?1).
Result<db::Statement> game_row(db::Connection& conn, const std::string& sql, const std::string& game) {
  TCG_ASSIGN(db::Statement st, conn.prepare(sql));
  st.bind(1, game);
  TCG_ASSIGN(bool row, st.step());
  if (!row) return AppError::database(db::no_rows_text());
  return st;
}

// The collection's figures of the game: copies, distinct printings and value. The owned printings are
// one row per printing that has an entry (and a catalogue row), so the game's rows there are its
// distinct printings among the entries, counted without sorting the entries' ids.
Status read_collection_figures(db::Connection& conn, const std::string& game, const std::string& currency,
                               DashboardFigures& f) {
  TCG_ASSIGN(f.unique_cards_owned, [&]() -> Result<int64_t> {
    TCG_ASSIGN(auto st, game_row(conn, "SELECT COUNT(*) FROM owned_printings WHERE game = ?1", game));
    return st.read_int(0);
  }());
  // The entries (their valuation index, in its order) walked beside the game's owned printings in id
  // order, each entry valued here as the SQL values it, its copies and value added in that order as
  // SQLite's SUM adds them: no entry's printing is sought. A row of a storage class the walk does not
  // reckon, or copies past 64 bits, send the reading to the SQL's join below.
  TCG_ASSIGN(const CopyValues values, CopyValues::read(conn));
  const PriceColumnPair prices = price_columns_for_currency(currency, "o");
  TCG_ASSIGN(auto printings, conn.prepare("SELECT o.scryfall_id, " + prices.normal + ", " + prices.foil +
                                          " FROM owned_printings o WHERE o.game = ?1 ORDER BY o.scryfall_id"));
  printings.bind(1, game);
  TCG_ASSIGN(auto entries, conn.prepare("SELECT scryfall_id, quantity, foil, condition FROM collection_items "
                                        "INDEXED BY idx_collection_valued ORDER BY scryfall_id"));
  db::OrderedCursor owned(printings, 0);
  TCG_TRY(owned.next());
  int64_t copies = 0;
  double value = 0;
  bool reckoned = true;
  Status walked = db::each_row(entries, [&](const db::Statement& entry) -> Status {
    const db::RowKey key = db::key_of(entry, 0);
    while (owned.more()) {
      const int order = db::compare_keys(owned.key(), key);
      if (order > 0) return ok();  // no owned row of the game for this entry's printing
      if (order == 0) {
        std::optional<double> copy_value;
        if (!values.value(entry, owned.row(), {1, 2, 3, 1, 2}, copy_value) ||
            __builtin_add_overflow(copies, entry.get_int(1), &copies)) {
          reckoned = false;
          return AppError::database("not reckoned");  // ends the walk
        }
        if (copy_value) value += *copy_value;
        return ok();
      }
      TCG_TRY(owned.next());
    }
    return ok();
  });
  if (!walked.ok() && reckoned) return std::move(walked).error();
  if (reckoned) {
    f.cards_owned = copies;
    f.collection_value_usd = value;
    return ok();
  }
  TCG_ASSIGN(auto st,
             game_row(conn,
                      "SELECT COALESCE(SUM(ci.quantity), 0), COALESCE(SUM(ci.quantity * " +
                          price_expr_for_currency(currency, "pr") +
                          "), 0) FROM collection_items ci INDEXED BY idx_collection_valued "
                          "CROSS JOIN owned_printings pr ON pr.scryfall_id = ci.scryfall_id WHERE pr.game = ?1",
                      game));
  TCG_ASSIGN(f.cards_owned, st.read_int(0));
  f.collection_value_usd = st.get_double(1);
  return ok();
}

}  // namespace

Result<DashboardFigures> read_dashboard_figures(db::Connection& conn) {
  const std::string game = active_game_id(conn);
  const std::string currency = price_currency(conn);
  DashboardFigures f;
  TCG_TRY(read_collection_figures(conn, game, currency, f));
  {
    TCG_ASSIGN(auto st, game_row(conn, "SELECT COUNT(*) FROM decks WHERE game = ?1", game));
    TCG_ASSIGN(f.deck_count, st.read_int(0));
  }
  {
    TCG_ASSIGN(auto st, game_row(conn,
                                 "SELECT COALESCE(SUM(wi.quantity), 0), COALESCE(SUM(wi.quantity * COALESCE(" +
                                     wishlist_price_expression(currency) +
                                     ", 0)), 0) FROM wishlist_items wi "
                                     "CROSS JOIN card_printings p ON p.scryfall_id = wi.scryfall_id " +
                                     std::string(kPriceJoin) + " WHERE p.game = ?1",
                                 game));
    TCG_ASSIGN(f.wishlist_count, st.read_int(0));
    f.wishlist_value_usd = st.get_double(1);
  }
  {
    TCG_ASSIGN(auto st, game_row(conn, "SELECT COUNT(*) FROM card_printings WHERE game = ?1", game));
    TCG_ASSIGN(f.card_db_count, st.read_int(0));
  }
  f.last_sync_at = read_setting(conn, "last_sync_at");
  return f;
}

}  // namespace tcg
