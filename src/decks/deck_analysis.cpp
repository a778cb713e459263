/*
 * Compares two decks card by card, and works out how much of a deck the collection covers and what
 * the rest would cost. Both start from kMainDeckCards, which folds printings into one row per
 * oracle_id, so two decks with different printings of a card still share it. compare_decks matches
 * the rows of both decks in memory, while deck_buildability wraps the same query in a larger one
 * and lets SQLite add up the owned copies.
 */
#include "decks/deck_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "decks/deck_records.hpp"

namespace tcg {

void to_json(Json& j, const ComparisonRow& r) { write_record(j, "name", r.name, "qty_a", r.qty_a, "qty_b", r.qty_b); }

void to_json(Json& j, const DeckComparison& c) {
  write_record(j, "deck_a", c.deck_a, "deck_b", c.deck_b, "shared", c.shared, "only_a", c.only_a, "only_b", c.only_b,
               "value_a", c.value_a, "value_b", c.value_b, "shared_value", c.shared_value);
}

void to_json(Json& j, const BuildabilityRow& r) {
  write_record(j, "name", r.name, "needed", r.needed, "owned", r.owned, "missing", r.missing, "unit_usd", r.unit_usd,
               "cost", r.cost);
}

void to_json(Json& j, const BuildabilityReport& r) {
  write_record(j, "total_cards", r.total_cards, "owned_cards", r.owned_cards, "buildable_pct", r.buildable_pct,
               "missing_count", r.missing_count, "missing_cost_usd", r.missing_cost_usd, "missing", r.missing);
}

namespace decks {

namespace {

// The main deck per card: the greatest printing name, the copies over all its printings and categories,
// and the lowest dollar price of the printings the deck uses (0 when none has one). effective_prices has
// one row per printing, so the inner join keeps every row and lets SQLite read the view row by row.
constexpr const char* kMainDeckCards =
    "SELECT p.oracle_id, MAX(p.name), SUM(dc.quantity), COALESCE(MIN(pr.usd), 0) FROM deck_cards dc "
    "JOIN card_printings p ON p.scryfall_id = dc.scryfall_id "
    "JOIN effective_prices pr ON pr.scryfall_id = dc.scryfall_id "
    "WHERE dc.deck_id = ?1 AND dc.category IN ('mainboard','commander') GROUP BY p.oracle_id";

// One row of kMainDeckCards. deck_oracle_totals fills the fields by column number, so a change in
// the query's column order must be made there too, and in the column list of the needed table in
// deck_buildability.
struct CardTotal {
  std::string oracle_id;
  std::string name;
  int64_t quantity = 0;
  double unit_price = 0;
};

// The query does not check that the deck exists: an unknown id gives no rows and so an empty list,
// not an error.
Result<std::vector<CardTotal>> deck_oracle_totals(db::Connection& conn, int64_t deck_id) {
  TCG_ASSIGN(db::Statement * st, conn.cached(kMainDeckCards));
  st->bind(1, deck_id);
  return db::collect_rows(*st, [](const db::Statement& row) -> Result<CardTotal> {
    CardTotal t;
    TCG_ASSIGN(t.oracle_id, row.read_text(0));
    TCG_ASSIGN(t.name, row.read_text(1));
    TCG_ASSIGN(t.quantity, row.read_int(2));
    TCG_ASSIGN(t.unit_price, row.read_double(3));
    return t;
  });
}

// Gives a label in every case instead of an error: an unknown deck or a failed query for id 7
// yields "Deck 7". A comparison therefore does not fail over a name.
std::string deck_name_or_id(db::Connection& conn, int64_t deck_id) {
  std::optional<std::string> name;
  auto st = conn.cached("SELECT name FROM decks WHERE id = ?1");
  if (st.ok()) {
    (*st)->bind(1, deck_id);
    auto walked = db::each_row(**st, [&](const db::Statement& row) -> Status {
      TCG_ASSIGN(name, row.read_text(0));
      return ok();
    });
    // A walk that failed after the name was read still falls back to the id.
    if (!walked.ok()) name.reset();
  }
  return name ? *name : "Deck " + std::to_string(deck_id);
}

void sort_by_name(std::vector<ComparisonRow>& rows) {
  std::sort(rows.begin(), rows.end(), [](const ComparisonRow& a, const ComparisonRow& b) { return a.name < b.name; });
}

}  // namespace

Result<DeckComparison> compare_decks(db::Connection& conn, int64_t a_id, int64_t b_id) {
  TCG_ASSIGN(std::vector<CardTotal> a, deck_oracle_totals(conn, a_id));
  TCG_ASSIGN(std::vector<CardTotal> b, deck_oracle_totals(conn, b_id));
  DeckComparison out;
  // The maps point into the vectors a and b, which must not grow or be reordered while the maps
  // are in use. GROUP BY oracle_id gives each card one row, so no emplace meets a key already
  // taken.
  std::unordered_map<std::string, const CardTotal*> in_a, in_b;
  for (const auto& t : a) {
    in_a.emplace(t.oracle_id, &t);
    out.value_a += static_cast<double>(t.quantity) * t.unit_price;
  }
  for (const auto& t : b) {
    in_b.emplace(t.oracle_id, &t);
    out.value_b += static_cast<double>(t.quantity) * t.unit_price;
  }
  for (const auto& t : a) {
    auto other = in_b.find(t.oracle_id);
    if (other == in_b.end()) {
      // The row keeps the shape of a shared one, with 0 for the deck that lacks the card.
      out.only_a.push_back({t.name, t.quantity, 0});
      continue;
    }
    out.shared.push_back({t.name, t.quantity, other->second->quantity});
    // Only copies held by both decks count, at the price from deck a: 4 copies at 2.50 against 3
    // in deck b add 3 * 2.50 = 7.50, even if b uses a dearer printing.
    out.shared_value += static_cast<double>(std::min(t.quantity, other->second->quantity)) * t.unit_price;
  }
  // Cards in both decks were already listed by the loop over a, so only those unknown to a are
  // added.
  for (const auto& t : b)
    if (!in_a.count(t.oracle_id)) out.only_b.push_back({t.name, 0, t.quantity});
  sort_by_name(out.shared);
  sort_by_name(out.only_a);
  sort_by_name(out.only_b);
  out.deck_a = deck_name_or_id(conn, a_id);
  out.deck_b = deck_name_or_id(conn, b_id);
  // Rounded once, after the sums, so that the rounding of single cards does not add up.
  out.value_a = round_money(out.value_a);
  out.value_b = round_money(out.value_b);
  out.shared_value = round_money(out.shared_value);
  return out;
}

constexpr const char* kUncountable = "the deck's or the collection's quantities are too large to count";

Result<BuildabilityReport> deck_buildability(db::Connection& conn, int64_t deck_id) {
  // The owned copies are summed per needed card only, through the printings of that card.
  TCG_ASSIGN(db::Statement * st,
             conn.cached(std::string("WITH needed(oid, name, need, unit) AS (") + kMainDeckCards +
                         ") SELECT n.name, n.need, COALESCE((SELECT SUM(ci.quantity) FROM card_printings op "
                         "JOIN collection_items ci ON ci.scryfall_id = op.scryfall_id WHERE op.oracle_id = n.oid), 0), "
                         "n.unit FROM needed n ORDER BY n.name"));
  // The one parameter is the ?1 inside kMainDeckCards, which is embedded in the longer query.
  st->bind(1, deck_id);
  BuildabilityReport report;
  double cost_sum = 0;
  TCG_TRY(db::each_row(*st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(std::string name, row.read_text(0));
    TCG_ASSIGN(int64_t need, row.read_int(1));
    TCG_ASSIGN(int64_t owned, row.read_int(2));
    TCG_ASSIGN(double unit, row.read_double(3));
    // Quantities stored before the per-entry bound (or a collection row edited to any count) may sum
    // past 64 bits: the report is refused rather than wrapped.
    int64_t missing = 0;
    // Owned copies count up to the need only: with 4 needed and 10 owned, 4 are added, so spares
    // of one card cannot hide the lack of another. missing is then -6, but it is used only when
    // owned is below need.
    if (__builtin_add_overflow(report.total_cards, need, &report.total_cards) ||
        __builtin_add_overflow(report.owned_cards, std::min(owned, need), &report.owned_cards) ||
        __builtin_sub_overflow(need, owned, &missing)) {
      return AppError::invalid_input(kUncountable);
    }
    if (owned < need) {
      BuildabilityRow r{std::move(name), need, owned, missing, round_money(unit), 0};
      // The cost comes from the unrounded price, while the row shows the rounded one. The total
      // adds up the rounded costs, so it agrees with the rows listed.
      r.cost = round_money(static_cast<double>(r.missing) * unit);
      cost_sum += r.cost;
      report.missing.push_back(std::move(r));
    }
    return ok();
  }));
  // The query delivers the rows by name and the stable sort keeps that order among equal costs, so
  // cards that cost 0 stay alphabetical among themselves.
  std::stable_sort(report.missing.begin(), report.missing.end(),
                   [](const BuildabilityRow& x, const BuildabilityRow& y) { return x.cost > y.cost; });
  // An empty main deck keeps the field's initial value, as the division would be 0 by 0. With 45
  // of 60 copies owned the result is 75.
  if (report.total_cards >= 1)
    report.buildable_pct =
        round_percent(static_cast<double>(report.owned_cards) / static_cast<double>(report.total_cards) * 100.0);
  // Counts different cards, not copies: a single card short by 3 copies counts as 1.
  report.missing_count = static_cast<int64_t>(report.missing.size());
  report.missing_cost_usd = round_money(cost_sum);
  return report;
}

}  // namespace decks

}  // namespace tcg
