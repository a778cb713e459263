#include "collection/collection_items.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "catalog/pricing.hpp"
#include "core/games.hpp"

namespace tcg {

void to_json(Json& j, const CollectionItem& item) {
  // Appended in reply order, without searching the object (a collection lists tens of thousands).
  j = Json::object();
  auto& members = j.get_ref<Json::object_t&>();
  members.reserve(11);
  members.emplace_back("id", item.id);
  members.emplace_back("quantity", item.quantity);
  members.emplace_back("condition", item.condition);
  members.emplace_back("foil", item.foil);
  members.emplace_back("language", item.language);
  members.emplace_back("purchase_price", item.purchase_price);
  members.emplace_back("notes", item.notes);
  members.emplace_back("location", item.location);
  members.emplace_back("for_trade", item.for_trade);
  members.emplace_back("added_at", item.added_at);
  members.emplace_back("card", Json());
  to_json(members.back().second, item.card);
}

Status read_json(const Json& v, NewCollectionItem& out) {
  return read_record(v, "NewCollectionItem", "scryfall_id", out.scryfall_id, "quantity", out.quantity,
                     "condition", out.condition, "foil", out.foil, "language", out.language,
                     "purchase_price", out.purchase_price, "notes", out.notes, "location", out.location);
}

Status read_json(const Json& v, UpdateCollectionItem& out) {
  return read_record(v, "UpdateCollectionItem", "id", out.id, "quantity", out.quantity, "condition", out.condition,
                     "foil", out.foil, "language", out.language, "purchase_price", out.purchase_price,
                     "notes", out.notes, "location", out.location);
}

namespace {

// The listing; `trade_only` keeps the entries marked for trade alone, in the query.
Result<std::vector<CollectionItem>> read_collection_items(db::Connection& conn, const std::optional<std::string>& filter,
                                                          bool trade_only) {
  std::optional<std::string> pattern;
  if (filter) {
    std::string_view trimmed = unicode::trim(*filter);
    if (!trimmed.empty()) pattern = "%" + std::string(trimmed) + "%";
  }
  std::string sql = "SELECT " + card_select_list(price_currency(conn)) +
                    ", ci.id, ci.quantity, ci.condition, ci.foil, ci.language, ci.purchase_price, ci.notes, "
                    "ci.location, ci.added_at, ci.for_trade FROM collection_items ci "
                    "CROSS JOIN card_printings p ON p.scryfall_id = ci.scryfall_id "
                    "JOIN cards c ON c.oracle_id = p.oracle_id " +
                    std::string(kPriceJoin) + " WHERE p.game = " + active_game_sql(conn) +
                    (pattern ? " AND p.name LIKE ?1" : "") + (trade_only ? " AND ci.for_trade <> 0" : "") +
                    " ORDER BY p.name, ci.id";  // a name's entries as added
  TCG_ASSIGN(db::Statement st, conn.prepare(sql));
  if (pattern) st.bind(1, *pattern);
  std::vector<CollectionItem> items;
  constexpr int k = kCardColumns;
  for (;;) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) return items;
    CollectionItem item;
    TCG_ASSIGN(item.card, read_card_row(st));
    TCG_ASSIGN(item.id, st.read_int(k));
    TCG_ASSIGN(item.quantity, st.read_int(k + 1));
    TCG_ASSIGN(item.condition, st.read_text(k + 2));
    TCG_ASSIGN(int64_t foil, st.read_int(k + 3));
    item.foil = foil != 0;
    TCG_ASSIGN(item.language, st.read_text(k + 4));
    item.purchase_price = st.get_opt_double(k + 5);
    item.notes = st.get_opt_text(k + 6);
    item.location = st.get_opt_text(k + 7);
    TCG_ASSIGN(item.added_at, st.read_text(k + 8));
    TCG_ASSIGN(int64_t for_trade, st.read_int(k + 9));
    item.for_trade = for_trade != 0;
    items.push_back(std::move(item));
  }
}

}  // namespace

Result<std::vector<CollectionItem>> list_collection_items(db::Connection& conn,
                                                          const std::optional<std::string>& filter) {
  return read_collection_items(conn, filter, false);
}

Result<std::vector<CollectionItem>> list_trade_binder(db::Connection& conn) {
  return read_collection_items(conn, std::nullopt, true);
}

Result<int64_t> insert_collection_item(db::Connection& conn, const NewCollectionItem& item, const std::string& now) {
  TCG_ASSIGN(db::Statement st, conn.prepare(
      "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, purchase_price, notes, "
      "location, added_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  TCG_TRY(st.execute(item.scryfall_id, std::max<int64_t>(item.quantity, 1), item.condition.value_or("NM"),
                     item.foil.value_or(false), item.language.value_or("en"), item.purchase_price, item.notes,
                     item.location, now));
  return conn.last_insert_rowid();
}

Status edit_collection_item(db::Connection& conn, const UpdateCollectionItem& item) {
  TCG_ASSIGN(db::Statement st, conn.prepare(
      "UPDATE collection_items SET quantity = COALESCE(?2, quantity), condition = COALESCE(?3, condition), "
      "foil = COALESCE(?4, foil), language = COALESCE(?5, language), "
      "purchase_price = COALESCE(?6, purchase_price), notes = COALESCE(?7, notes), "
      "location = COALESCE(?8, location) WHERE id = ?1"));
  return st.execute(item.id, item.quantity, item.condition, item.foil, item.language, item.purchase_price,
                    item.notes, item.location);
}

Status delete_collection_item(db::Connection& conn, int64_t id) {
  TCG_ASSIGN(db::Statement st, conn.prepare("DELETE FROM collection_items WHERE id = ?1"));
  return st.execute(id);
}

Status collect_copies(db::Connection& conn, const std::string& scryfall_id, std::optional<int64_t> quantity,
                    const std::string& now) {
  const int64_t amount = quantity && *quantity > 1 ? *quantity : 1;
  // The look-up and the write in one transaction that holds the write lock from its start.
  TCG_ASSIGN(db::Transaction tx, db::Transaction::begin(conn));
  std::optional<int64_t> plain;
  // A lookup that fails counts as no plain entry: the insert then reports what is wrong.
  auto lookup = conn.prepare(
      "SELECT id FROM collection_items WHERE scryfall_id = ?1 AND condition = 'NM' AND foil = 0 AND "
      "language = 'en' AND location IS NULL AND purchase_price IS NULL ORDER BY id LIMIT 1");
  if (lookup.ok()) {
    lookup->bind(1, scryfall_id);
    auto row = lookup->step();
    if (row.ok() && *row) plain = lookup->get_opt_int(0);
    lookup->reset();
  }
  if (plain) {
    TCG_ASSIGN(db::Statement st, conn.prepare("UPDATE collection_items SET quantity = quantity + ?2 WHERE id = ?1"));
    TCG_TRY(st.execute(*plain, amount));
    return tx.commit();
  }
  TCG_ASSIGN(db::Statement st, conn.prepare(
      "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, added_at) "
      "VALUES (?1, ?2, 'NM', 0, 'en', ?3)"));
  TCG_TRY(st.execute(scryfall_id, amount, now));
  return tx.commit();
}

}  // namespace tcg
