#include "collection/dashboard.hpp"

#include "catalog/card_record.hpp"
#include "catalog/pricing.hpp"
#include "core/games.hpp"
#include "core/settings.hpp"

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

}  // namespace

Result<DashboardFigures> read_dashboard_figures(db::Connection& conn) {
  const std::string game = active_game_id(conn);
  const std::string currency = price_currency(conn);
  DashboardFigures f;
  {
    // From the collection's side: the entries with the owned printings the triggers keep. The owned
    // printings are one row per printing that has an entry (and a catalogue row), so the game's rows
    // there are its distinct printings among the entries, counted without sorting the entries' ids.
    TCG_ASSIGN(auto st,
               game_row(conn,
                        "SELECT COALESCE(SUM(ci.quantity), 0), (SELECT COUNT(*) FROM owned_printings WHERE game = "
                        "?1), COALESCE(SUM(ci.quantity * " +
                            price_expr_for_currency(currency, "pr") +
                            "), 0) FROM collection_items ci "
                            "CROSS JOIN owned_printings pr ON pr.scryfall_id = ci.scryfall_id WHERE pr.game = ?1",
                        game));
    TCG_ASSIGN(f.cards_owned, st.read_int(0));
    TCG_ASSIGN(f.unique_cards_owned, st.read_int(1));
    f.collection_value_usd = st.get_double(2);
  }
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
