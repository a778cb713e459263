/*
 * Keeps the active game's sealed products: rows a user owns in sealed_items, and a searchable
 * catalogue in sealed_products. A new item is parsed from JSON, inserted under the active game
 * with the caller's creation time, and later listed with the catalogue's market price joined in.
 * Listing and search filter by the active game, while removal goes by id alone. Failures travel
 * back as Status or Result values.
 */
#include "collection/sealed_items.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "core/games.hpp"

namespace tcg {

// Accepts an object with named fields or an array in field order. The array form has no names to
// check, so its length must match exactly: six elements give "invalid length 6, expected struct
// NewSealedItem with 7 elements". A new field has to be added to both forms and to the count.
Status read_json(const Json& v, NewSealedItem& item) {
  if (v.is_array()) {
    if (v.size() != 7) {
      return AppError::invalid_input("invalid length " + std::to_string(v.size()) +
                                     ", expected struct NewSealedItem with 7 elements");
    }
    return read_elements(v, item.product_id, item.name, item.set_name, item.quantity, item.purchase_price,
                         item.acquired_at, item.notes);
  }
  return read_record(v, "NewSealedItem", "product_id", item.product_id, "name", item.name, "set_name", item.set_name,
                     "quantity", item.quantity, "purchase_price", item.purchase_price, "acquired_at", item.acquired_at,
                     "notes", item.notes);
}

void to_json(Json& j, const SealedItem& item) {
  write_record(j, "id", item.id, "product_id", item.product_id, "name", item.name, "set_name", item.set_name,
               "quantity", item.quantity, "purchase_price", item.purchase_price, "market_price", item.market_price,
               "acquired_at", item.acquired_at, "notes", item.notes);
}

void to_json(Json& j, const SealedProductHit& hit) {
  write_record(j, "product_id", hit.product_id, "group_id", hit.group_id, "name", hit.name, "group_name",
               hit.group_name, "market_price", hit.market_price);
}

Result<int64_t> insert_sealed_item(db::Connection& conn, const NewSealedItem& item, const std::string& created_at) {
  TCG_ASSIGN(auto st,
             conn.prepare("INSERT INTO sealed_items (game, product_id, name, set_name, quantity, purchase_price, "
                          "acquired_at, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  // A quantity below 1 is stored as 1, so 0 and -3 both become 1.
  TCG_TRY(st.execute(active_game_id(conn), item.product_id, item.name, item.set_name,
                     std::max<int64_t>(item.quantity, 1), item.purchase_price, item.acquired_at, item.notes,
                     created_at));
  // This is the connection's latest insert, so no other insert may run on `conn` before it is
  // read.
  return conn.last_insert_rowid();
}

// The left join keeps items without a product id or a catalogue row; their market price is then
// absent. Columns are read by position, so the SELECT's order and the indexes below must change
// together.
Result<std::vector<SealedItem>> read_sealed_items(db::Connection& conn) {
  TCG_ASSIGN(auto st, conn.prepare("SELECT si.id, si.product_id, si.name, si.set_name, si.quantity, si.purchase_price, "
                                   "sp.market_price, si.acquired_at, si.notes FROM sealed_items si "
                                   "LEFT JOIN sealed_products sp ON sp.product_id = si.product_id "
                                   "WHERE si.game = ?1 ORDER BY si.created_at DESC"));
  st.bind(1, active_game_id(conn));
  return db::collect_rows(st, [&](const db::Statement& row) -> Result<SealedItem> {
    SealedItem item;
    TCG_ASSIGN(item.id, row.read_int(0));
    item.product_id = row.get_opt_int(1);
    TCG_ASSIGN(item.name, row.read_text(2));
    item.set_name = row.get_opt_text(3);
    TCG_ASSIGN(item.quantity, row.read_int(4));
    item.purchase_price = row.get_opt_double(5);
    item.market_price = row.get_opt_double(6);
    item.acquired_at = row.get_opt_text(7);
    item.notes = row.get_opt_text(8);
    return item;
  });
}

// An id that matches no row deletes nothing, which SQL does not treat as an error.
Status remove_sealed_item(db::Connection& conn, int64_t id) {
  TCG_ASSIGN(auto st, conn.prepare("DELETE FROM sealed_items WHERE id = ?1"));
  return st.execute(id);
}

Result<std::vector<SealedProductHit>> find_sealed_products(db::Connection& conn, const std::string& query,
                                                           std::optional<uint32_t> limit) {
  // `market_price IS NULL` is 0 for priced products and 1 for the others, so priced ones come
  // first, each group by name.
  TCG_ASSIGN(auto st, conn.prepare("SELECT product_id, group_id, name, group_name, market_price FROM sealed_products "
                                   "WHERE game = ?1 AND name LIKE ?2 COLLATE NOCASE "
                                   "ORDER BY (market_price IS NULL), name LIMIT ?3"));
  // An absent limit gives 50 rows, 500 is cut to 200, and 0 returns none.
  const int64_t rows = std::min<uint32_t>(limit.value_or(50), 200);
  // A char before the string, not a one-letter literal: GCC 12 warns falsely (-Wrestrict, GCC PR 105651).
  st.bind_all(active_game_id(conn), '%' + std::string(unicode::trim(query)) + '%', rows);
  return db::collect_rows(st, [&](const db::Statement& row) -> Result<SealedProductHit> {
    SealedProductHit hit;
    TCG_ASSIGN(hit.product_id, row.read_int(0));
    TCG_ASSIGN(hit.group_id, row.read_int(1));
    TCG_ASSIGN(hit.name, row.read_text(2));
    hit.group_name = row.get_opt_text(3);
    hit.market_price = row.get_opt_double(4);
    return hit;
  });
}

}  // namespace tcg
