/*
 * Reads and edits the rows of wishlist_items through prepared statements and shapes the results
 * into the records the page receives as JSON. The list, the summary and the alert count first read
 * the active game and the price currency, then join each row to its printing and its price.
 * Deleting, setting a target and moving a wish go by row id alone, whatever the active game. A
 * target price is not part of adding an entry: it is set afterwards by id, and the alerts are
 * worked out from it on each read rather than stored.
 */
#include "collection/wishlist.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/text.hpp"
#include "catalog/pricing.hpp"
#include "collection/card_list.hpp"
#include "base/money.hpp"
#include "core/games.hpp"

namespace tcg {

// An array of any length other than five goes to the record reader, just as an object does.
Status read_json(const Json& v, NewWishlistItem& out) {
  if (v.is_array() && v.size() == 5) {
    return read_elements(v, out.scryfall_id, out.quantity, out.foil, out.priority, out.notes);
  }
  return read_record(v, "NewWishlistItem", "scryfall_id", out.scryfall_id, "quantity", out.quantity, "foil", out.foil,
                     "priority", out.priority, "notes", out.notes);
}

void to_json(Json& j, const WishlistItem& item) {
  write_record(j, "id", item.id, "quantity", item.quantity, "foil", item.foil, "priority", item.priority, "notes",
               item.notes, "target_price", item.target_price, "alert", item.alert, "added_at", item.added_at, "card",
               item.card);
}

void to_json(Json& j, const WishlistSummary& s) {
  write_record(j, "unique_cards", s.unique_cards, "total_cards", s.total_cards, "estimated_cost_usd",
               s.estimated_cost_usd);
}

void to_json(Json& j, const HaveMatch& m) { write_record(j, "name", m.name, "quantity", m.quantity, "price", m.price); }

namespace {

// The wishlist rows of the game bound as ?1 with the prices of their printings (one effective_prices row
// per printing, so the inner join keeps every row).
constexpr const char* kPricedEntries =
    " FROM wishlist_items wi CROSS JOIN card_printings p ON p.scryfall_id = wi.scryfall_id "
    "JOIN effective_prices pr ON pr.scryfall_id = wi.scryfall_id WHERE p.game = ?1";

}  // namespace

Result<std::vector<WishlistItem>> list_wishlist_items(db::Connection& conn) {
  // The card columns come first because read_card_row reads them from the start of the row; the
  // wishlist columns follow. CROSS JOIN makes SQLite keep the wishlist as the outer loop, so it
  // looks up one printing per entry instead of scanning the catalogue.
  std::string sql = "SELECT " + card_select_list(price_currency(conn)) +
                    ", wi.id, wi.quantity, wi.foil, wi.priority, wi.notes, wi.added_at, wi.target_price "
                    "FROM wishlist_items wi CROSS JOIN card_printings p ON p.scryfall_id = wi.scryfall_id "
                    "JOIN cards c ON c.oracle_id = p.oracle_id " +
                    std::string(kPriceJoin) + " WHERE p.game = ?1 ORDER BY wi.priority DESC, p.name";
  TCG_ASSIGN(db::Statement st, conn.prepare(sql));
  st.bind(1, active_game_id(conn));
  // Index of the first wishlist column, wi.id. The offsets below follow the select list, up to
  // target_price at k + 6, so a column added or moved there must be matched here.
  constexpr int k = kCardColumns;
  return db::collect_rows(st, [&](const db::Statement& row) -> Result<WishlistItem> {
    WishlistItem item;
    TCG_ASSIGN(item.card, read_card_row(row));
    item.target_price = row.get_opt_double(k + 6);
    TCG_ASSIGN(item.id, row.read_int(k));
    TCG_ASSIGN(item.quantity, row.read_int(k + 1));
    TCG_ASSIGN(item.foil, row.read_bool(k + 2));
    TCG_ASSIGN(item.priority, row.read_int(k + 3));
    item.notes = row.get_opt_text(k + 4);
    TCG_ASSIGN(item.added_at, row.read_text(k + 5));
    // A foil wish with usd 2.00 and usd_foil 5.00 is judged at 5.00; without a foil price it is
    // judged at 2.00. A price equal to the target already raises the alert.
    std::optional<double> price = item.foil && item.card.usd_foil ? item.card.usd_foil : item.card.usd;
    item.alert = item.target_price && price && *price <= *item.target_price;
    return item;
  });
}

Result<int64_t> insert_wishlist_item(db::Connection& conn, const NewWishlistItem& item, const std::string& now) {
  TCG_ASSIGN(db::Statement st,
             conn.prepare("INSERT INTO wishlist_items (scryfall_id, quantity, foil, priority, notes, added_at) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  // An absent quantity, 0 and -3 all become 1; 4 stays 4.
  const int64_t quantity = item.quantity && *item.quantity > 1 ? *item.quantity : 1;
  TCG_TRY(
      st.execute(item.scryfall_id, quantity, item.foil.value_or(false), item.priority.value_or(0), item.notes, now));
  // Valid only directly after the insert: another insert on this connection would replace the
  // value.
  return conn.last_insert_rowid();
}

Status delete_wishlist_item(db::Connection& conn, int64_t id) {
  // An id that matches no row deletes nothing, which SQL does not treat as an error.
  TCG_ASSIGN(db::Statement st, conn.prepare("DELETE FROM wishlist_items WHERE id = ?1"));
  return st.execute(id);
}

Status set_wishlist_target_price(db::Connection& conn, int64_t id, std::optional<double> target) {
  // The parameters are numbered so that execute can take the id first, although the target comes
  // first in the statement. An empty target is stored as NULL.
  TCG_ASSIGN(db::Statement st, conn.prepare("UPDATE wishlist_items SET target_price = ?2 WHERE id = ?1"));
  return st.execute(id, target);
}

Result<WishlistSummary> summarize_wishlist(db::Connection& conn) {
  // Two rows of one printing with quantities 2 and 3, priced at 1.50, give 1 unique card, 5 cards
  // and a cost of 7.50. SUM over no rows is NULL, hence the outer COALESCE to 0 for an empty
  // wishlist.
  TCG_ASSIGN(
      db::Statement st,
      conn.prepare(
          "SELECT COUNT(DISTINCT wi.scryfall_id), COALESCE(SUM(wi.quantity), 0), COALESCE(SUM(wi.quantity * COALESCE(" +
          wishlist_price_expression(price_currency(conn)) + ", 0)), 0)" + kPricedEntries));
  st.bind(1, active_game_id(conn));
  // An aggregate without GROUP BY yields exactly one row, even over no entries, so only a failure
  // needs checking.
  TCG_TRY(st.step());
  WishlistSummary s;
  TCG_ASSIGN(s.unique_cards, st.read_int(0));
  TCG_ASSIGN(s.total_cards, st.read_int(1));
  TCG_ASSIGN(double cost, st.read_double(2));
  s.estimated_cost_usd = round_money(cost);
  return s;
}

Result<int64_t> count_wishlist_alerts(db::Connection& conn) {
  TCG_ASSIGN(
      db::Statement st,
      conn.prepare("SELECT COUNT(*)" + std::string(kPricedEntries) + " AND wi.target_price IS NOT NULL AND COALESCE(" +
                   wishlist_price_expression(price_currency(conn)) + ", 1e9) <= wi.target_price"));
  st.bind(1, active_game_id(conn));
  TCG_TRY(st.step());
  return st.read_int(0);
}

Result<ListImportResult> import_wishlist_list(db::Connection& conn, std::string_view text, const std::string& now) {
  // Imported rows are non-foil with priority 0 and no notes; the statement leaves the printing,
  // the quantity and the time as its three parameters, in that order.
  return import_list_entries(conn, text,
                             "INSERT INTO wishlist_items (scryfall_id, quantity, foil, priority, notes, added_at) "
                             "VALUES (?1, ?2, 0, 0, NULL, ?3)",
                             now);
}

// Inserts before it deletes, so a failure between the two steps leaves the wish in place instead
// of losing it. Priority, notes and target price are not carried over and go with the deleted row.
Result<int64_t> move_wishlist_item_to_collection(db::Connection& conn, int64_t id, const std::string& now) {
  TCG_ASSIGN(db::Statement wanted,
             conn.prepare("SELECT scryfall_id, quantity, foil FROM wishlist_items WHERE id = ?1"));
  wanted.bind(1, id);
  TCG_ASSIGN(bool found, wanted.step());
  if (!found) return AppError::not_found("wishlist item " + std::to_string(id));
  TCG_ASSIGN(std::string scryfall_id, wanted.read_text(0));
  TCG_ASSIGN(int64_t quantity, wanted.read_int(1));
  TCG_ASSIGN(int64_t foil, wanted.read_int(2));
  // Ends the read before the same row is deleted below. The values were copied into locals first,
  // since a reset statement no longer offers its columns.
  wanted.reset();

  TCG_ASSIGN(db::Statement insert,
             conn.prepare("INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, added_at) "
                          "VALUES (?1, ?2, 'NM', ?3, 'en', ?4)"));
  TCG_TRY(insert.execute(scryfall_id, quantity, foil, now));
  const int64_t collection_id = conn.last_insert_rowid();
  TCG_ASSIGN(db::Statement remove, conn.prepare("DELETE FROM wishlist_items WHERE id = ?1"));
  TCG_TRY(remove.execute(id));
  return collection_id;
}

// Only the names of the pasted list matter: its quantities are ignored and repeated names collapse
// in the set. The quantity returned is the one wished for, and a card on two wishlist rows gives
// two matches.
Result<std::vector<HaveMatch>> match_haves(db::Connection& conn, std::string_view list_text) {
  std::unordered_set<std::string> names;
  for (const auto& entry : parse_card_list(list_text)) names.insert(lower_text(entry.name));
  std::vector<HaveMatch> out;
  if (names.empty()) return out;
  TCG_ASSIGN(db::Statement st,
             conn.prepare("SELECT p.name, wi.quantity, pr.usd FROM wishlist_items wi JOIN card_printings p ON "
                          "p.scryfall_id = wi.scryfall_id "
                          "JOIN effective_prices pr ON pr.scryfall_id = wi.scryfall_id ORDER BY p.name"));
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(std::string name, row.read_text(0));
    // Both sides go through lower_text, so the comparison folds letters the same way for the list
    // and the catalogue.
    if (!names.count(lower_text(name))) return ok();
    HaveMatch m;
    m.name = std::move(name);
    TCG_ASSIGN(m.quantity, row.read_int(1));
    m.price = row.get_opt_double(2);
    out.push_back(std::move(m));
    return ok();
  }));
  return out;
}

}  // namespace tcg
