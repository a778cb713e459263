#include "collection/insights.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalog/pricing.hpp"
#include "base/money.hpp"
#include "collection/copy_values.hpp"
#include "core/games.hpp"
#include "db/ordered_walk.hpp"

namespace tcg {
namespace {

// The entries of the game with their card's colour and type groups as the owned printings keep them
// (NULL while the card has no row: such entries take no part), copies, unit price and value, read
// once in the entries' order; every list is reckoned from that one pass. (As one statement whose
// three groupings and ordering each sorted the entries, it cost the collector's panel more than a
// full scan of the catalogue.) Rows: printing id, foil flag, copies, unit price, value, colour,
// rarity, type.
std::string insights_sql(const std::string& value) {
  return "SELECT ci.scryfall_id, ci.foil, ci.quantity, " + value + ", ci.quantity * " + value +
         ", pr.color_label, pr.rarity, pr.type_label FROM collection_items ci CROSS JOIN owned_printings pr "
         "ON pr.scryfall_id = ci.scryfall_id WHERE pr.game = ?1 AND pr.color_label IS NOT NULL";
}

// Lets a map keyed by text be searched with a view of a row's text, without copying it.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// One group of a breakdown while the entries are read: its key (NULL apart from every text), copies
// and the sum of the values, added in the entries' order from 0 with NULL values left out, as
// SQLite's SUM adds them.
struct SummedBucket {
  std::optional<std::string> key;
  InsightBucket bucket;
  double sum = 0;
};

// The group of `key` among `groups` (a breakdown has a handful), made when missing.
SummedBucket& group_of(std::vector<SummedBucket>& groups, std::optional<std::string_view> key) {
  for (SummedBucket& g : groups)
    if (g.key.has_value() == key.has_value() && (!key || *g.key == *key)) return g;
  SummedBucket& g = groups.emplace_back();
  if (key) g.key.emplace(*key);
  return g;
}

// Copies added as SQLite's SUM of integers adds them: an overflow is the statement's error.
Status add_copies(int64_t& sum, int64_t copies) {
  if (__builtin_add_overflow(sum, copies, &sum)) return AppError::database("integer overflow");
  return ok();
}

// A breakdown as its grouping gives it: the groups in key order (NULL first, texts by their bytes),
// then highest sum first, equal sums keeping that order (as SQLite's sorter keeps them).
std::vector<InsightBucket> by_value(std::vector<SummedBucket> groups) {
  std::sort(groups.begin(), groups.end(), [](const SummedBucket& a, const SummedBucket& b) { return a.key < b.key; });
  std::stable_sort(groups.begin(), groups.end(),
                   [](const SummedBucket& a, const SummedBucket& b) { return a.sum > b.sum; });
  std::vector<InsightBucket> out;
  out.reserve(groups.size());
  for (auto& g : groups) out.push_back(std::move(g.bucket));
  return out;
}

// An entry whose unit price is above 0, in the entries' order (`at`); the value is NULL where SQLite's
// product is (not a number).
struct Candidate {
  std::optional<double> total;
  size_t at = 0;
  InsightCard card;
};

}  // namespace

void to_json(Json& j, const InsightBucket& b) { write_record(j, "label", b.label, "count", b.count, "value", b.value); }

void to_json(Json& j, const InsightCard& c) {
  write_record(j, "scryfall_id", c.scryfall_id, "name", c.name, "set_code", c.set_code, "image_small", c.image_small,
               "quantity", c.quantity, "unit_usd", c.unit_usd, "total_usd", c.total_usd, "foil", c.foil);
}

void to_json(Json& j, const CollectionInsights& i) {
  write_record(j, "by_color", i.by_color, "by_rarity", i.by_rarity, "by_type", i.by_type, "top_cards", i.top_cards);
}

void to_json(Json& j, const SetCompletionRow& r) {
  write_record(j, "code", r.code, "name", r.name, "set_type", r.set_type, "released_at", r.released_at, "total",
               r.total, "owned", r.owned, "value_owned", r.value_owned);
}

Result<CollectionInsights> read_collection_insights(db::Connection& conn, std::optional<uint32_t> top) {
  const std::string value = price_expr_for_currency(price_currency(conn), "pr");
  TCG_ASSIGN(auto st, conn.prepare(insights_sql(value)));
  st.bind(1, active_game_id(conn));
  std::vector<SummedBucket> groups[3];  // colour, rarity, type
  std::vector<Candidate> candidates;
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(int64_t copies, row.read_int(2));
    const std::optional<double> unit = row.get_opt_double(3);
    const std::optional<double> total = row.get_opt_double(4);
    std::optional<std::string_view> keys[3];
    for (int list = 0; list < 3; ++list) {
      const int col = 5 + list;
      if (row.is_null(col)) continue;
      if (row.column_type(col) != db::ValueType::Text) return row.read_text(col).error();
      keys[list] = row.get_text_view(col);
    }
    for (int list = 0; list < 3; ++list) {
      SummedBucket& g = group_of(groups[list], keys[list]);
      TCG_TRY(add_copies(g.bucket.count, copies));
      if (total) g.sum += *total;
    }
    if (unit && *unit > 0) {
      Candidate& c = candidates.emplace_back();
      c.total = total;
      c.at = candidates.size();
      TCG_ASSIGN(c.card.scryfall_id, row.read_text(0));
      c.card.foil = row.get_int(1) != 0;
      c.card.quantity = copies;
      c.card.unit_usd = round_money(*unit);
      c.card.total_usd = round_money(total.value_or(0));
    }
    return ok();
  }));
  CollectionInsights out;
  for (int list = 0; list < 3; ++list) {
    for (SummedBucket& g : groups[list]) {
      // A group's label: its key; the rarity's NULL group is "unknown". (The colour and type groups are
      // both set or both NULL, and the NULL ones were left out.)
      if (g.key) g.bucket.label = *g.key;
      else if (list == 1) g.bucket.label = "unknown";
      else return AppError::database("Invalid column type Null at index: 1, name: color");
      g.bucket.value = round_money(g.sum);
    }
  }
  out.by_color = by_value(std::move(groups[0]));
  out.by_rarity = by_value(std::move(groups[1]));
  out.by_type = by_value(std::move(groups[2]));
  // The most valuable: by value, highest first (a NULL value last), equal values in the entries' order.
  const size_t listed = std::min<size_t>(candidates.size(), top.value_or(12));
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(listed), candidates.end(),
                    [](const Candidate& a, const Candidate& b) {
                      if (a.total.has_value() != b.total.has_value()) return a.total.has_value();
                      if (a.total && *a.total != *b.total) return *a.total > *b.total;
                      return a.at < b.at;
                    });
  out.top_cards.reserve(listed);
  for (size_t i = 0; i < listed; ++i) out.top_cards.push_back(std::move(candidates[i].card));
  // The shown entries' names and pictures, from their printings.
  TCG_ASSIGN(auto shown, conn.prepare("SELECT name, set_code, image_small FROM card_printings WHERE scryfall_id = ?1"));
  for (InsightCard& card : out.top_cards) {
    shown.reset();
    shown.bind(1, card.scryfall_id);
    TCG_ASSIGN(bool found, shown.step());
    if (!found) return AppError::database(db::no_rows_text());
    TCG_ASSIGN(card.name, shown.read_text(0));
    card.set_code = shown.get_opt_text(1);
    card.image_small = shown.get_opt_text(2);
  }
  return out;
}

Result<std::vector<SetCompletionRow>> read_set_completion(db::Connection& conn) {
  const std::string game = active_game_id(conn);
  const std::string currency = price_currency(conn);
  // The entries of the game's owned printings that have a set code, in the entries' order (printing
  // order, that of their valuation index), summed per set here (grouped in SQL, the entries were sorted
  // by set and their printings sorted again per set for the distinct count): a set's value adds its
  // entries' values in that order from 0, NULL values left out, as SQLite's SUM does; a printing counts
  // once, its entries coming one after another.
  struct Owned {
    int64_t printings = 0;
    double value = 0;
  };
  std::unordered_map<std::string, Owned, TextHash, std::equal_to<>> by_code;
  std::string last_printing;  // the last entry's printing, and whether its id is a blob
  bool last_blob = false, first = true;
  const auto add_entry = [&](std::string_view code, const db::Statement& row, int id, std::optional<double> value) {
    auto set = by_code.find(code);
    if (set == by_code.end()) set = by_code.emplace(std::string(code), Owned{}).first;
    const std::string_view printing = row.get_text_view(id);
    const bool blob = row.column_type(id) == db::ValueType::Blob;
    if (first || blob != last_blob || printing != last_printing) {
      ++set->second.printings;
      last_printing.assign(printing);
      last_blob = blob;
      first = false;
    }
    if (value) set->second.value += *value;
  };
  // The entries (their valuation index) walked beside the set's owned printings in id order, each
  // entry valued here: no entry's printing is sought. A row of a storage class the walk does not
  // reckon sends the whole reading to the SQL's join below.
  TCG_ASSIGN(const CopyValues values, CopyValues::read(conn));
  const PriceColumnPair prices = price_columns_for_currency(currency, "o");
  TCG_ASSIGN(auto printings, conn.prepare("SELECT o.scryfall_id, o.set_code, " + prices.normal + ", " + prices.foil +
                                          " FROM owned_printings o WHERE o.set_code IS NOT NULL AND o.game = ?1 "
                                          "ORDER BY o.scryfall_id"));
  printings.bind(1, game);
  TCG_ASSIGN(auto entries, conn.prepare("SELECT scryfall_id, quantity, foil, condition FROM collection_items "
                                        "INDEXED BY idx_collection_valued ORDER BY scryfall_id"));
  db::OrderedCursor owned(printings, 0);
  TCG_TRY(owned.next());
  bool reckoned = true;
  Status walked = db::each_row(entries, [&](const db::Statement& entry) -> Status {
    const db::RowKey key = db::key_of(entry, 0);
    while (owned.more()) {
      const int order = db::compare_keys(owned.key(), key);
      if (order > 0) return ok();  // no owned row of the set's kind for this entry's printing
      if (order == 0) {
        std::optional<double> value;
        if (owned.row().column_type(1) != db::ValueType::Text ||
            !values.value(entry, owned.row(), {1, 2, 3, 2, 3}, value)) {
          reckoned = false;
          return AppError::database("not reckoned");  // ends the walk
        }
        add_entry(owned.row().get_text_view(1), entry, 0, value);
        return ok();
      }
      TCG_TRY(owned.next());
    }
    return ok();
  });
  if (!walked.ok() && reckoned) return std::move(walked).error();
  if (!reckoned) {
    by_code.clear();
    first = true;
    const std::string value = price_expr_for_currency(currency, "pr");
    TCG_ASSIGN(auto joined, conn.prepare("SELECT pr.set_code, ci.scryfall_id, ci.quantity * " + value +
                                         " FROM collection_items ci INDEXED BY idx_collection_valued CROSS JOIN "
                                         "owned_printings pr ON pr.scryfall_id = ci.scryfall_id WHERE pr.set_code IS "
                                         "NOT NULL AND pr.game = ?1 ORDER BY ci.scryfall_id"));
    joined.bind(1, game);
    TCG_TRY(db::each_row(joined, [&](const db::Statement& row) -> Status {
      if (row.column_type(0) != db::ValueType::Text) return row.read_text(0).error();
      add_entry(row.get_text_view(0), row, 1, row.get_opt_double(2));
      return ok();
    }));
  }
  std::vector<std::pair<std::string, Owned>> sets(std::make_move_iterator(by_code.begin()),
                                                  std::make_move_iterator(by_code.end()));
  // In code order (the codes' bytes), as the grouping gave them.
  std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Each set's row of this game in `sets` and its number of the game's printings.
  TCG_ASSIGN(auto facts,
             conn.prepare("SELECT s.name, s.set_type, s.released_at, (SELECT COUNT(*) FROM card_printings p "
                          "INDEXED BY idx_printings_set_game WHERE p.set_code = ?1 AND p.game = ?2) "
                          "FROM (SELECT 1) LEFT JOIN sets s ON s.code = ?1 AND s.game = ?2"));
  std::vector<SetCompletionRow> out;
  out.reserve(sets.size());
  for (const auto& [code, owned] : sets) {
    facts.reset();
    facts.bind_all(code, game);
    TCG_ASSIGN(bool found, facts.step());
    if (!found) return AppError::database(db::no_rows_text());
    SetCompletionRow& r = out.emplace_back();
    r.code = code;
    if (facts.is_null(0)) {
      r.name = code;
    } else {
      TCG_ASSIGN(r.name, facts.read_text(0));
    }
    r.set_type = facts.get_opt_text(1);
    r.released_at = facts.get_opt_text(2);
    TCG_ASSIGN(r.total, facts.read_int(3));
    r.owned = owned.printings;
    r.value_owned = round_money(owned.value);
  }
  // Most distinct printings owned first, equal counts in code order (as SQLite's sorter keeps them).
  std::stable_sort(out.begin(), out.end(),
                   [](const SetCompletionRow& a, const SetCompletionRow& b) { return a.owned > b.owned; });
  return out;
}

}  // namespace tcg
