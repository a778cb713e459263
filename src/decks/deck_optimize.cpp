/*
 * Values a deck and rewrites parts of it in two ways: changing each card to the printing that best
 * fits a criterion, or redistributing the main deck's basic lands by the colours its spells cost.
 * Both work out the full change first by reading, then write it in one transaction, so a failed
 * write leaves the deck unchanged. The printing swap measures the deck's value before and after
 * its transaction. The land rewrite keeps the total number of basics and alters only the
 * mainboard.
 */
#include "decks/deck_optimize.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "base/text.hpp"
#include "decks/deck_editing.hpp"
#include "decks/deck_records.hpp"

namespace tcg {

void to_json(Json& j, const PrintingSwapResult& r) {
  write_record(j, "swapped", r.swapped, "value_before", r.value_before, "value_after", r.value_after);
}

void to_json(Json& j, const BasicLandPlan& p) {
  // An array of [name, count] pairs keeps the lands in the order of the plan.
  Json counts = Json::array();
  for (const auto& [name, n] : p.counts) counts.push_back(Json::array({name, n}));
  write_record(j, "changed", p.changed, "total", p.total, "counts", counts);
}

namespace decks {

namespace {

// Returns one of four fixed ORDER BY texts, so the criterion itself never enters the SQL; an
// unknown one means cheapest first. The leading IS NULL term is 0 for known values and 1 for
// missing ones, which puts printings without a price or date last in either direction.
const char* printing_order(const std::string& criterion) {
  const std::string c = lower_text(criterion);
  if (c == "expensive" || c == "most_expensive") return "(pr.usd IS NULL), pr.usd DESC, p.released_at DESC";
  if (c == "oldest") return "(p.released_at IS NULL), p.released_at ASC, pr.usd ASC";
  if (c == "newest") return "(p.released_at IS NULL), p.released_at DESC, pr.usd ASC";
  return "(pr.usd IS NULL), pr.usd ASC, p.released_at ASC";
}

struct CardRow {
  std::string category;
  std::string printing;
  std::string oracle_id;
  std::string game;
};

struct Move {
  std::string category;
  std::string from;
  std::string to;
};

struct Basic {
  char color;
  const char* land;
};
constexpr std::array<Basic, 5> kBasics = {
    {{'W', "Plains"}, {'U', "Island"}, {'B', "Swamp"}, {'R', "Mountain"}, {'G', "Forest"}}};

// The printing chosen for a land type: the deck's own, else the newest Magic printing of that name.
std::optional<std::string> newest_basic(db::Connection& conn, const char* land) {
  auto st = conn.cached(
      "SELECT scryfall_id FROM card_printings WHERE name = ?1 AND game = 'mtg' "
      "ORDER BY released_at DESC LIMIT 1");
  // A failed query is reported like a missing printing, and the caller then refuses before
  // changing the deck.
  if (!st.ok()) return std::nullopt;
  (*st)->bind(1, land);
  std::optional<std::string> id;
  auto walked = db::each_row(**st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(id, row.read_text(0));
    return ok();
  });
  return walked.ok() ? id : std::nullopt;
}

}  // namespace

// A row whose printing is missing from the catalogue has no price and adds nothing, so the inner join to
// effective_prices (one row per printing) gives the sum of the left join without building the whole view.
Result<double> deck_value_usd(db::Connection& conn, int64_t deck_id) {
  // The inner COALESCE counts an unpriced printing as 0, and the outer one turns the NULL sum of a
  // deck without matching rows into 0. Four copies at 0.25 and one unpriced card give 1.00.
  TCG_ASSIGN(db::Statement * st,
             conn.cached("SELECT COALESCE(SUM(dc.quantity * COALESCE(pr.usd, 0)), 0) FROM deck_cards dc "
                         "JOIN effective_prices pr ON pr.scryfall_id = dc.scryfall_id "
                         "WHERE dc.deck_id = ?1 AND dc.category <> 'token'"));
  st->bind(1, deck_id);
  double value = 0;
  TCG_TRY(db::each_row(*st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(value, row.read_double(0));
    return ok();
  }));
  return round_money(value);
}

Result<PrintingSwapResult> optimize_deck_printings(db::Connection& conn, int64_t deck_id, const std::string& criterion,
                                                   bool limit_to_collection, bool require_priced) {
  // All rows are read into memory before the lookups, and the changes come later still, so no swap
  // alters the set being walked. The inner join leaves out rows whose printing is not in the
  // catalogue, and those stay as they are.
  TCG_ASSIGN(db::Statement * rows_st,
             conn.cached("SELECT dc.category, dc.scryfall_id, p.oracle_id, p.game FROM deck_cards dc "
                         "JOIN card_printings p ON p.scryfall_id = dc.scryfall_id WHERE dc.deck_id = ?1"));
  rows_st->bind(1, deck_id);
  TCG_ASSIGN(std::vector<CardRow> rows, db::collect_rows(*rows_st, [](const db::Statement& row) -> Result<CardRow> {
               CardRow r;
               TCG_ASSIGN(r.category, row.read_text(0));
               TCG_ASSIGN(r.printing, row.read_text(1));
               TCG_ASSIGN(r.oracle_id, row.read_text(2));
               TCG_ASSIGN(r.game, row.read_text(3));
               return r;
             }));
  // Built once for the chosen options and reused for every row with other parameters. The
  // collection condition asks only whether the printing is owned, not whether there are enough
  // copies.
  const std::string candidates =
      std::string(
          "SELECT p.scryfall_id FROM card_printings p JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id "
          "WHERE p.oracle_id = ?1 AND p.game = ?2 ") +
      (limit_to_collection ? "AND EXISTS (SELECT 1 FROM collection_items ci WHERE ci.scryfall_id = p.scryfall_id)"
                           : "") +
      " " + (require_priced ? "AND pr.usd IS NOT NULL AND pr.usd > 0" : "") + " ORDER BY " + printing_order(criterion) +
      " LIMIT 1";
  std::vector<Move> moves;
  for (const auto& r : rows) {
    auto st = conn.cached(candidates);
    // A lookup that fails leaves this one card alone and does not end the whole run.
    if (!st.ok()) continue;
    (*st)->bind_all(r.oracle_id, r.game);
    std::optional<std::string> best;
    auto walked = db::each_row(**st, [&](const db::Statement& row) -> Status {
      TCG_ASSIGN(best, row.read_text(0));
      return ok();
    });
    // A card with no candidate, or already in the best printing, makes no move, so the count of
    // moves is the count of rows to change.
    if (walked.ok() && best && *best != r.printing) moves.push_back({r.category, r.printing, *best});
  }
  PrintingSwapResult result;
  // Has to be read before the swaps, which change the rows it adds up.
  TCG_ASSIGN(result.value_before, deck_value_usd(conn, deck_id));
  TCG_TRY(db::in_transaction(conn, [&]() -> Status {
    for (const auto& m : moves) TCG_TRY(swap_deck_card_printing(conn, deck_id, m.category, m.from, m.to));
    return ok();
  }));
  TCG_ASSIGN(result.value_after, deck_value_usd(conn, deck_id));
  result.swapped = static_cast<int64_t>(moves.size());
  return result;
}

// Shares out the existing number of basics by largest remainder: each colour gets the whole part
// of its proportional share, and the lands left over go to the largest fractions first.
Result<BasicLandPlan> optimize_deck_basics(db::Connection& conn, int64_t deck_id) {
  TCG_ASSIGN(db::Statement * game_st, conn.cached("SELECT game FROM decks WHERE id = ?1"));
  game_st->bind(1, deck_id);
  std::optional<std::string> game;
  TCG_TRY(db::each_row(*game_st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(game, row.read_text(0));
    return ok();
  }));
  if (!game) return AppError::database(db::no_rows_text());
  if (*game != "mtg") return AppError::invalid_input("basic-land optimization is only for Magic decks");

  TCG_ASSIGN(
      db::Statement * main_st,
      conn.cached("SELECT dc.scryfall_id, p.name, c.type_line, c.mana_cost, dc.quantity FROM deck_cards dc "
                  "JOIN card_printings p ON p.scryfall_id = dc.scryfall_id "
                  "JOIN cards c ON c.oracle_id = p.oracle_id WHERE dc.deck_id = ?1 AND dc.category = 'mainboard'"));
  main_st->bind(1, deck_id);
  BasicLandPlan plan;
  std::array<std::optional<std::string>, 5> own_printing;
  std::array<double, 5> weight{};
  TCG_TRY(db::each_row(*main_st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(std::string printing, row.read_text(0));
    TCG_ASSIGN(std::string name, row.read_text(1));
    TCG_ASSIGN(std::optional<std::string> type, row.read_opt_text(2));
    TCG_ASSIGN(std::optional<std::string> cost, row.read_opt_text(3));
    TCG_ASSIGN(int64_t quantity, row.read_int(4));
    for (size_t i = 0; i < kBasics.size(); ++i) {
      if (name != kBasics[i].land) continue;
      // Basics make up the total to share out and leave the callback here, so they add no colour
      // weight.
      plan.total += quantity;
      if (!own_printing[i]) own_printing[i] = printing;
      return ok();
    }
    // Other lands are neither counted in the total nor weighed.
    if (type && type->find("Land") != std::string::npos) return ok();
    if (!cost) return ok();
    for (size_t i = 0; i < kBasics.size(); ++i)
      weight[i] +=
          static_cast<double>(quantity) * static_cast<double>(std::count(cost->begin(), cost->end(), kBasics[i].color));
    return ok();
  }));
  double weight_sum = 0;
  for (double w : weight) weight_sum += w;
  // Without basics there is nothing to share, and without coloured costs the division below would
  // be by zero. The plan goes back with changed false and no counts.
  if (plan.total == 0 || weight_sum == 0) return plan;

  std::array<int64_t, 5> count{};
  std::array<double, 5> remainder{};
  int64_t assigned = 0;
  for (size_t i = 0; i < 5; ++i) {
    // With 17 basics and weights of 20 for green and 10 for red, the shares are 11.33 and 5.67.
    // Their whole parts are 11 and 5, and the one land left goes to red for 11 and 6.
    const double share = weight[i] * static_cast<double>(plan.total) / weight_sum;
    count[i] = static_cast<int64_t>(std::floor(share));
    remainder[i] = share - static_cast<double>(count[i]);
    assigned += count[i];
  }
  std::array<size_t, 5> order = {0, 1, 2, 3, 4};
  // A stable sort, so equal remainders keep the order of kBasics and the same deck gives the same
  // result.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return remainder[a] > remainder[b]; });
  int64_t left = plan.total - assigned;
  for (size_t step = 0; step < 20 && left >= 1; ++step) {
    const size_t i = order[step % 5];
    // A colour that no spell needs is passed over, even when lands are still left.
    if (weight[i] > 0) {
      ++count[i];
      --left;
    }
  }
  // Catches what the bounded loop did not place, so the counts still add up to the total. On equal
  // weights the later colour takes it.
  if (left > 0) {
    size_t heaviest = 0;
    for (size_t i = 1; i < 5; ++i)
      if (weight[i] >= weight[heaviest]) heaviest = i;
    count[heaviest] += left;
  }

  // Every printing is chosen before anything is deleted, so a missing printing cannot cost the deck its
  // basics; the rewrite is one transaction.
  std::array<std::optional<std::string>, 5> chosen;
  for (size_t i = 0; i < 5; ++i) {
    // A colour with no lands needs no printing, so its absence from the catalogue does not matter.
    if (count[i] <= 0) continue;
    chosen[i] = own_printing[i] ? own_printing[i] : newest_basic(conn, kBasics[i].land);
    if (!chosen[i])
      return AppError::invalid_input(std::string("no Magic printing of ") + kBasics[i].land +
                                     " is in the card database; the deck was left as it was");
  }
  TCG_TRY(db::in_transaction(conn, [&]() -> Status {
    TCG_ASSIGN(db::Statement * remove,
               conn.cached("DELETE FROM deck_cards WHERE deck_id = ?1 AND category = 'mainboard' AND scryfall_id IN "
                           "(SELECT scryfall_id FROM card_printings WHERE name = ?2 AND game = 'mtg')"));
    // All five are deleted before the first insert, since a later delete by name would also take a
    // new row. Different printings of one basic thus end up as a single row.
    for (const auto& b : kBasics) TCG_TRY(remove->execute(deck_id, b.land));
    for (size_t i = 0; i < 5; ++i) {
      if (count[i] <= 0) continue;
      TCG_TRY(insert_deck_card(conn, deck_id, *chosen[i], "mainboard", count[i]));
      plan.counts.emplace_back(kBasics[i].land, count[i]);
    }
    return ok();
  }));
  // Set only once the transaction has succeeded. It says that the basics were rewritten, even if
  // the counts came out as before.
  plan.changed = true;
  return plan;
}

}  // namespace decks

}  // namespace tcg
