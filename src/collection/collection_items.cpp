#include "collection/collection_items.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/text.hpp"
#include "catalog/pricing.hpp"
#include "core/games.hpp"
#include "db/listing_stamp.hpp"

namespace tcg {

void to_json(Json& j, const CollectionItem& item) {
  write_record(j, "id", item.id, "quantity", item.quantity, "condition", item.condition, "foil", item.foil,
               "language", item.language, "purchase_price", item.purchase_price, "notes", item.notes,
               "location", item.location, "for_trade", item.for_trade, "added_at", item.added_at, "card", item.card);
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

// The listing's statement: the card's columns, then the entry's from kCardColumns; the active game is
// bound as ?1, the filter's pattern as ?2; `trade_only` keeps the entries marked for trade alone, in the
// query. Its rows come in the collection's index order; the
// callers put them in printing-name order, a name's entries as added (by id), comparing names byte for
// byte as SQLite's BINARY collation does. Sorting the few keys here is cheaper than SQLite's sorting of
// whole rows, cards' texts and all. The prices are the effective prices the owned printings keep (one
// look-up by printing, where the view would read the printing again, its own prices and its card's
// estimate).
Result<db::Statement> listing_statement(db::Connection& conn, const std::optional<std::string>& filter,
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
                    "JOIN cards c ON c.oracle_id = p.oracle_id "
                    "JOIN owned_printings pr ON pr.scryfall_id = ci.scryfall_id WHERE p.game = ?1" +
                    (pattern ? " AND p.name LIKE ?2" : "") +
                    (trade_only ? " AND ci.for_trade <> 0" : "");
  TCG_ASSIGN(db::Statement st, conn.prepare(sql));
  st.bind(1, active_game_id(conn));
  if (pattern) st.bind(2, *pattern);
  return st;
}

}  // namespace

Result<std::vector<CollectionItem>> list_collection_items(db::Connection& conn,
                                                          const std::optional<std::string>& filter) {
  TCG_ASSIGN(db::Statement st, listing_statement(conn, filter, false));
  constexpr int k = kCardColumns;
  TCG_ASSIGN(std::vector<CollectionItem> items, db::collect_rows(st, [](const db::Statement& row) -> Result<CollectionItem> {
    CollectionItem item;
    TCG_ASSIGN(item.card, read_card_row(row));
    TCG_ASSIGN(item.id, row.read_int(k));
    TCG_ASSIGN(item.quantity, row.read_int(k + 1));
    TCG_ASSIGN(item.condition, row.read_text(k + 2));
    TCG_ASSIGN(item.foil, row.read_bool(k + 3));
    TCG_ASSIGN(item.language, row.read_text(k + 4));
    item.purchase_price = row.get_opt_double(k + 5);
    item.notes = row.get_opt_text(k + 6);
    item.location = row.get_opt_text(k + 7);
    TCG_ASSIGN(item.added_at, row.read_text(k + 8));
    TCG_ASSIGN(item.for_trade, row.read_bool(k + 9));
    return item;
  }));
  std::sort(items.begin(), items.end(), [](const CollectionItem& a, const CollectionItem& b) {
    if (const int order = a.card.name.compare(b.card.name)) return order < 0;
    return a.id < b.id;
  });
  return items;
}

namespace {

// About what an entry's record takes as text (about 860 bytes at a collector's size), with room to
// spare; a longer listing grows its text once. Room for the most an entry can take (2 KiB) came to
// more than the C library's largest recycled block (32 MiB) at a collector's size, so every call
// mapped it afresh and every page of it faulted in: that cost more than writing the text.
constexpr size_t kEntryRoom = 1024;

// The entry's own columns that list_collection_items reads strictly, with their storage class.
constexpr std::pair<int, db::ValueType> kEntryTypes[] = {
    {kCardColumns, db::ValueType::Integer},     {kCardColumns + 1, db::ValueType::Integer},
    {kCardColumns + 2, db::ValueType::Text},    {kCardColumns + 3, db::ValueType::Integer},
    {kCardColumns + 4, db::ValueType::Text},    {kCardColumns + 8, db::ValueType::Text},
    {kCardColumns + 9, db::ValueType::Integer}};

// The listing's text, straight from the rows: the text of its records' list, byte for byte.
Result<JsonText> write_listing(db::Connection& conn, const std::optional<std::string>& filter, bool trade_only) {
  TCG_ASSIGN(db::Statement st, listing_statement(conn, filter, trade_only));
  constexpr int k = kCardColumns;
  // Each entry is written as a piece of its own, then the pieces are joined in listing order.
  struct Piece {
    size_t name_at, name_size;  // the printing's name in `names`
    int64_t id;
    size_t begin, end;  // the entry's object in the writer's text
  };
  std::vector<Piece> pieces;
  std::string names;
  JsonWriter out;
  // Room for every entry at once: growing the text by doubling copied it five times over at a
  // collector's size, each copy into memory the system had to hand over afresh. Room not written is
  // never touched.
  TCG_ASSIGN(const int64_t count, db::query_int(conn, "SELECT count(*) FROM collection_items"));
  const auto entries = static_cast<size_t>(count);
  out.reserve(std::max<size_t>(entries, 64) * kEntryRoom);
  pieces.reserve(entries);
  names.reserve(entries * 32);
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    // The checks of list_collection_items come in its order, the card's columns first, each before
    // its column is read (reading a column as another type converts it). The entry's members come
    // before its card in the text, so they are written first when their storage classes are right,
    // which looking at them does not change; when one is wrong, its failure comes after the card's.
    const bool entry_typed = std::all_of(std::begin(kEntryTypes), std::end(kEntryTypes),
                                         [&](const auto& c) { return row.column_type(c.first) == c.second; });
    out.begin_piece();
    Piece piece{names.size(), 0, 0, out.size(), 0};
    out.begin_object();
    if (entry_typed) {
      piece.id = row.get_int(k);
      out.key("id");
      out.integer(piece.id);
      out.key("quantity");
      out.integer(row.get_int(k + 1));
      out.key("condition");
      out.string(row.get_text_view(k + 2));
      out.key("foil");
      out.boolean(row.get_int(k + 3) != 0);
      out.key("language");
      out.string(row.get_text_view(k + 4));
      out.key("purchase_price");
      row.is_null(k + 5) ? out.null() : out.number(row.get_double(k + 5));
      for (auto [key, col] : {std::pair{"notes", k + 6}, std::pair{"location", k + 7}}) {
        out.key(key);
        row.is_null(col) ? out.null() : out.string(row.get_text_view(col));
      }
      out.key("for_trade");
      out.boolean(row.get_int(k + 9) != 0);
      out.key("added_at");
      out.string(row.get_text_view(k + 8));
      out.key("card");
    }
    TCG_TRY(write_card_row(out, row));
    if (!entry_typed) {
      for (auto [col, type] : kEntryTypes) {
        if (row.column_type(col) == type) continue;
        if (type == db::ValueType::Integer) return row.read_int(col).error();
        return row.read_text(col).error();
      }
    }
    out.end_object();
    const std::string_view name = row.get_text_view(2);
    names.append(name);
    piece.name_size = name.size();
    piece.end = out.size();
    pieces.push_back(piece);
    return ok();
  }));
  const auto name_of = [&](const Piece& p) { return std::string_view(names).substr(p.name_at, p.name_size); };
  std::sort(pieces.begin(), pieces.end(), [&](const Piece& a, const Piece& b) {
    if (const int order = name_of(a).compare(name_of(b))) return order < 0;
    return a.id < b.id;
  });
  const std::string& written = out.text();
  std::string text;
  text.reserve(written.size() + pieces.size() + 2 + kReplyEnvelopeRoom);
  text += '[';
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) text += ',';
    text.append(written, pieces[i].begin, pieces[i].end - pieces[i].begin);
  }
  text += ']';
  return JsonText{std::move(text)};
}

// The whole listing's text as last written, with what it was written under: the database's listing
// stamp, the currency and the active game. One for the process, whichever connection wrote it: the
// stamp names the database's state, so any connection to the same file (the reader threads, the
// command thread) finds it, and one to another file does not.
struct KeptListing {
  int64_t stamp = 0;
  std::string currency;
  std::string game;
  std::shared_ptr<const std::string> text;  // null until a listing is kept
};

std::mutex kept_mutex;
KeptListing kept_listing;  // guarded by kept_mutex

std::shared_ptr<const std::string> kept_text(int64_t stamp, const std::string& currency, const std::string& game) {
  std::lock_guard lock(kept_mutex);
  const KeptListing& k = kept_listing;
  if (!k.text || k.stamp != stamp || k.currency != currency || k.game != game) return nullptr;
  return k.text;
}

void keep_text(int64_t stamp, std::string currency, std::string game, const std::string& text) {
  auto copy = std::make_shared<const std::string>(text);
  std::lock_guard lock(kept_mutex);
  kept_listing = KeptListing{stamp, std::move(currency), std::move(game), std::move(copy)};
}

}  // namespace

Result<JsonText> write_collection_items(db::Connection& conn, const std::optional<std::string>& filter) {
  if (filter && !unicode::trim(*filter).empty()) return write_listing(conn, filter, false);
  // The stamp, the settings and the rows are read in one transaction, so the kept text is of the moment
  // its stamp names (a write committed in between would otherwise leave an older text under a newer
  // stamp).
  TCG_ASSIGN(db::Transaction tx, db::Transaction::read(conn));
  TCG_ASSIGN(const int64_t stamp, db::read_listing_stamp(conn));
  std::string currency = price_currency(conn);
  std::string game = active_game_id(conn);
  if (auto text = kept_text(stamp, currency, game)) {
    TCG_TRY(tx.commit());
    std::string copy;
    copy.reserve(text->size() + kReplyEnvelopeRoom);
    copy.append(*text);
    return JsonText{std::move(copy)};
  }
  TCG_ASSIGN(JsonText text, write_listing(conn, std::nullopt, false));
  TCG_TRY(tx.commit());
  keep_text(stamp, std::move(currency), std::move(game), text.text);
  return text;
}

Result<JsonText> write_trade_binder(db::Connection& conn) { return write_listing(conn, std::nullopt, true); }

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
