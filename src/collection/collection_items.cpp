#include "collection/collection_items.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/text.hpp"
#include "catalog/pricing.hpp"
#include "collection/kept_listing.hpp"
#include "core/games.hpp"
#include "db/listing_stamp.hpp"
#include "db/read_columns.hpp"

namespace tcg {

namespace {

// The entry's own members in reply order (its card follows them, under "card"), each with its place
// among the listing's entry columns, which come after the card's and are selected as ci.<key>. How a
// member is read follows from its type: an integer, a flag (an integer, non-zero is true) or a text
// strictly, its storage class checked; a price or a note as its column converts, NULL as absent. The
// records, their text, the listing's select list and the written listing all walk this one table.
using EntryField = std::variant<int64_t CollectionItem::*, bool CollectionItem::*, std::string CollectionItem::*,
                                std::optional<double> CollectionItem::*, std::optional<std::string> CollectionItem::*>;
struct EntryMember {
  std::string_view key;
  int column;  // after the card's columns
  EntryField field;
};
constexpr EntryMember kEntryMembers[] = {
    {"id", 0, &CollectionItem::id},
    {"quantity", 1, &CollectionItem::quantity},
    {"condition", 2, &CollectionItem::condition},
    {"foil", 3, &CollectionItem::foil},
    {"language", 4, &CollectionItem::language},
    {"purchase_price", 5, &CollectionItem::purchase_price},
    {"notes", 6, &CollectionItem::notes},
    {"location", 7, &CollectionItem::location},
    {"for_trade", 9, &CollectionItem::for_trade},
    {"added_at", 8, &CollectionItem::added_at},
};
constexpr int kEntryColumns = static_cast<int>(std::size(kEntryMembers));
// The listing orders a name's entries by id, which the writer keeps as it writes it.
constexpr int kIdColumn = kCardColumns;
static_assert(kEntryMembers[0].column == 0 &&
              std::get<int64_t CollectionItem::*>(kEntryMembers[0].field) == &CollectionItem::id);

// kEntryMembers' places in column order: the records read the columns in this order, so a row with
// two unreadable columns fails on the first.
constexpr std::array<int, kEntryColumns> kByColumn = [] {
  std::array<int, kEntryColumns> order{};
  for (int i = 0; i < kEntryColumns; ++i) order[kEntryMembers[i].column] = i;
  return order;
}();

template <class T>
using Member = std::remove_cvref_t<decltype(std::declval<CollectionItem&>().*std::declval<T>())>;

// Calls visit(member, field) for each member in reply order, `field` its member pointer. The walk is
// laid out when compiled, each member's type known there: the written listing's hot loop costs what
// the members typed out one by one would.
template <class Visit, size_t... I>
void each_member(Visit&& visit, std::index_sequence<I...>) {
  (visit(kEntryMembers[I], std::get<kEntryMembers[I].field.index()>(kEntryMembers[I].field)), ...);
}
template <class Visit>
void each_member(Visit&& visit) {
  each_member(visit, std::make_index_sequence<kEntryColumns>());
}

// Whether every strict member's column holds what its read takes (a price's or a note's always does).
bool entry_typed(const db::Statement& row) {
  bool typed = true;
  each_member([&](const EntryMember& m, auto field) {
    using T = Member<decltype(field)>;
    const int col = kCardColumns + m.column;
    if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, bool>) {
      typed = typed && row.column_type(col) == db::ValueType::Integer;
    } else if constexpr (std::is_same_v<T, std::string>) {
      typed = typed && row.column_type(col) == db::ValueType::Text;
    }
  });
  return typed;
}

// The entry's members from its columns in `row`, in column order, failing on the first strict column of
// another storage class.
Status read_entry(const db::Statement& row, CollectionItem& item) {
  for (const int i : kByColumn) {
    const EntryMember& m = kEntryMembers[i];
    const int col = kCardColumns + m.column;
    TCG_TRY(std::visit(
        [&](auto field) -> Status {
          using T = Member<decltype(field)>;
          if constexpr (std::is_same_v<T, std::optional<double>>) {
            item.*field = row.get_opt_double(col);
          } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            item.*field = row.get_opt_text(col);
          } else {
            return db::read_column(row, col, item.*field);
          }
          return ok();
        },
        m.field));
  }
  return ok();
}

// The entry's members as read_entry gives them, written as to_json writes them; every strict column
// must hold its storage class. Returns the entry's id.
int64_t write_entry(JsonWriter& out, const db::Statement& row) {
  int64_t id = 0;
  each_member([&](const EntryMember& m, auto field) {
    using T = Member<decltype(field)>;
    const int col = kCardColumns + m.column;
    out.key(m.key);
    if constexpr (std::is_same_v<T, int64_t>) {
      const int64_t value = row.get_int(col);
      if (col == kIdColumn) id = value;
      out.integer(value);
    } else if constexpr (std::is_same_v<T, bool>) {
      out.boolean(row.get_int(col) != 0);
    } else if constexpr (std::is_same_v<T, std::string>) {
      out.string(row.get_text_view(col));
    } else if constexpr (std::is_same_v<T, std::optional<double>>) {
      row.is_null(col) ? out.null() : out.number(row.get_double(col));
    } else {
      row.is_null(col) ? out.null() : out.string(row.get_text_view(col));
    }
  });
  return id;
}

// ", ci.id, ci.quantity, …": the entry's columns in column order.
std::string entry_select_list() {
  std::string out;
  for (const int i : kByColumn) (out += ", ci.") += kEntryMembers[i].key;
  return out;
}

}  // namespace

void to_json(Json& j, const CollectionItem& item) {
  j = Json::object();
  auto& members = j.get_ref<Json::object_t&>();
  members.reserve(std::size(kEntryMembers) + 1);
  each_member([&](const EntryMember& m, auto field) { members.emplace_back(m.key, item.*field); });
  members.emplace_back("card", item.card);
}

Status read_json(const Json& v, NewCollectionItem& out) {
  return read_record(v, "NewCollectionItem", "scryfall_id", out.scryfall_id, "quantity", out.quantity, "condition",
                     out.condition, "foil", out.foil, "language", out.language, "purchase_price", out.purchase_price,
                     "notes", out.notes, "location", out.location);
}

Status read_json(const Json& v, UpdateCollectionItem& out) {
  return read_record(v, "UpdateCollectionItem", "id", out.id, "quantity", out.quantity, "condition", out.condition,
                     "foil", out.foil, "language", out.language, "purchase_price", out.purchase_price, "notes",
                     out.notes, "location", out.location);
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
    // A char before the string, not a one-letter literal: GCC 12 warns falsely (-Wrestrict, GCC PR 105651).
    if (!trimmed.empty()) pattern = '%' + std::string(trimmed) + '%';
  }
  std::string sql = "SELECT " + card_select_list(price_currency(conn)) + entry_select_list() +
                    " FROM collection_items ci "
                    "CROSS JOIN card_printings p ON p.scryfall_id = ci.scryfall_id "
                    "JOIN cards c ON c.oracle_id = p.oracle_id "
                    "JOIN owned_printings pr ON pr.scryfall_id = ci.scryfall_id WHERE p.game = ?1" +
                    (pattern ? " AND p.name LIKE ?2" : "") + (trade_only ? " AND ci.for_trade <> 0" : "");
  TCG_ASSIGN(db::Statement st, conn.prepare(sql));
  st.bind(1, active_game_id(conn));
  if (pattern) st.bind(2, *pattern);
  return st;
}

}  // namespace

Result<std::vector<CollectionItem>> list_collection_items(db::Connection& conn,
                                                          const std::optional<std::string>& filter) {
  TCG_ASSIGN(db::Statement st, listing_statement(conn, filter, false));
  TCG_ASSIGN(std::vector<CollectionItem> items,
             db::collect_rows(st, [](const db::Statement& row) -> Result<CollectionItem> {
               CollectionItem item;
               TCG_ASSIGN(item.card, read_card_row(row));
               TCG_TRY(read_entry(row, item));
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

// The listing's text, straight from the rows: the text of its records' list, byte for byte.
Result<JsonText> write_listing(db::Connection& conn, const std::optional<std::string>& filter, bool trade_only) {
  TCG_ASSIGN(db::Statement st, listing_statement(conn, filter, trade_only));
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
    const bool typed = entry_typed(row);
    out.begin_piece();
    Piece piece{names.size(), 0, 0, out.size(), 0};
    out.begin_object();
    if (typed) {
      piece.id = write_entry(out, row);
      out.key("card");
    }
    TCG_TRY(write_card_row(out, row));
    if (!typed) {
      CollectionItem unread;
      return read_entry(row, unread);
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

}  // namespace

Result<JsonText> write_collection_items(db::Connection& conn, const std::optional<std::string>& filter) {
  if (filter && !unicode::trim(*filter).empty()) return write_listing(conn, filter, false);
  // The stamp, the settings and the rows are read in one transaction, so the kept text is of the moment
  // its stamp names (a write committed in between would otherwise leave an older text under a newer
  // stamp).
  TCG_ASSIGN(db::Transaction tx, db::Transaction::read(conn));
  TCG_ASSIGN(const int64_t stamp, db::read_listing_stamp(conn));
  // A text is kept only once its transaction has ended well.
  TCG_ASSIGN(JsonText text,
             kept_listing({stamp, price_currency(conn), active_game_id(conn)}, [&]() -> Result<JsonText> {
               TCG_ASSIGN(JsonText written, write_listing(conn, std::nullopt, false));
               TCG_TRY(tx.commit());
               return written;
             }));
  TCG_TRY(tx.commit());  // a kept text's read (a no-op after the write's)
  return text;
}

Result<JsonText> write_trade_binder(db::Connection& conn) { return write_listing(conn, std::nullopt, true); }

Result<int64_t> insert_collection_item(db::Connection& conn, const NewCollectionItem& item, const std::string& now) {
  TCG_ASSIGN(
      db::Statement st,
      conn.prepare(
          "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, purchase_price, notes, "
          "location, added_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  TCG_TRY(st.execute(item.scryfall_id, std::max<int64_t>(item.quantity, 1), item.condition.value_or("NM"),
                     item.foil.value_or(false), item.language.value_or("en"), item.purchase_price, item.notes,
                     item.location, now));
  return conn.last_insert_rowid();
}

Result<int64_t> add_to_matching_item(db::Connection& conn, const NewCollectionItem& item, const std::string& now) {
  TCG_ASSIGN(db::Transaction tx, db::Transaction::begin(conn));
  TCG_ASSIGN(db::Statement lookup,
             conn.prepare("SELECT id FROM collection_items WHERE scryfall_id = ?1 AND condition = ?2 AND foil = ?3 "
                          "AND language = ?4 ORDER BY id LIMIT 1"));
  lookup.bind(1, item.scryfall_id);
  lookup.bind(2, item.condition.value_or("NM"));
  lookup.bind(3, item.foil.value_or(false));
  lookup.bind(4, item.language.value_or("en"));
  TCG_ASSIGN(bool found, lookup.step());
  const std::optional<int64_t> match = found ? std::optional(lookup.get_int(0)) : std::nullopt;
  lookup.reset();
  if (!match) {
    TCG_ASSIGN(int64_t id, insert_collection_item(conn, item, now));
    TCG_TRY(tx.commit());
    return id;
  }
  const int64_t id = *match;
  TCG_ASSIGN(db::Statement grow, conn.prepare("UPDATE collection_items SET quantity = quantity + ?2 WHERE id = ?1"));
  TCG_TRY(grow.execute(id, std::max<int64_t>(item.quantity, 1)));
  TCG_TRY(tx.commit());
  return id;
}

Status edit_collection_item(db::Connection& conn, const UpdateCollectionItem& item) {
  TCG_ASSIGN(db::Statement st,
             conn.prepare(
                 "UPDATE collection_items SET quantity = COALESCE(?2, quantity), condition = COALESCE(?3, condition), "
                 "foil = COALESCE(?4, foil), language = COALESCE(?5, language), "
                 "purchase_price = COALESCE(?6, purchase_price), notes = COALESCE(?7, notes), "
                 "location = COALESCE(?8, location) WHERE id = ?1"));
  return st.execute(item.id, item.quantity, item.condition, item.foil, item.language, item.purchase_price, item.notes,
                    item.location);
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
  TCG_ASSIGN(db::Statement st,
             conn.prepare("INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, added_at) "
                          "VALUES (?1, ?2, 'NM', 0, 'en', ?3)"));
  TCG_TRY(st.execute(scryfall_id, amount, now));
  return tx.commit();
}

}  // namespace tcg
