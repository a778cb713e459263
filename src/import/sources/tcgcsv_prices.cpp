/*
 * Prices the local printings of one game from TCGplayer's figures by pairing each local set with
 * the group whose card numbers overlap it best. refresh_tcgcsv_prices reads the local sets,
 * downloads the groups' products, lets match_sets pair them, and downloads prices for the matched
 * groups only. write_prices then goes from key to product id to dollars for each printing. The
 * matches hold indexes and pointers into the set and product lists, so those lists must stay
 * unchanged until the writes are over. run_price_refresh_job adds the connection and a final
 * rebuild of the fallback estimates.
 */
#include "import/sources/tcgcsv_prices.hpp"

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "catalog/pricing.hpp"
#include "db/connection.hpp"
#include "import/catalog_writer.hpp"

namespace tcg {
namespace {

constexpr const char* kIndexSql =
    "SELECT set_name, scryfall_id, collector_number FROM card_printings "
    "WHERE game = ?1 AND set_name IS NOT NULL AND collector_number IS NOT NULL";

// A printing's dollar price and a 'tcgcsv' history row of it. Scryfall's prices stay: a Magic printing is
// only filled when it has neither a dollar nor a euro price.
const CatalogColumns kPriceColumns = {.bound = {"scryfall_id", "usd", "captured_at"}};
const GameCatalog kReplacePrices = {.price_source = "tcgcsv", .prices = kPriceColumns, .history = kPriceColumns};
// The condition guards the price row alone; the history columns carry none.
const GameCatalog kFillPrices = {
    .price_source = "tcgcsv",
    .prices = {.bound = kPriceColumns.bound, .update_when = "prices.usd IS NULL AND prices.eur IS NULL"},
    .history = kPriceColumns};

Result<std::vector<LocalSet>> read_local_index(db::Connection& conn, const std::string& game) {
  std::vector<LocalSet> sets;
  std::unordered_map<std::string, size_t> by_name;
  TCG_ASSIGN(auto st, conn.prepare(kIndexSql));
  st.bind(1, game);
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(std::string set_name, row.read_text(0));
    TCG_ASSIGN(std::string id, row.read_text(1));
    TCG_ASSIGN(std::string number, row.read_text(2));
    // Records the index the set will get if it is new: with two sets stored, a third name maps to
    // 2. An index stays valid when sets grows, which a pointer into it would not.
    auto [it, added] = by_name.emplace(set_name, sets.size());
    if (added) sets.push_back({std::move(set_name), {}});
    // A printing whose key comes out empty still counts in the totals but finds no product,
    // because read_product_numbers stores no empty key.
    sets[it->second].printings.push_back({std::move(id), tcgcsv_number_key(game, number)});
    return ok();
  }));
  return sets;
}

// What the writes need, all downloaded: the matched sets and each one's prices (none when its prices
// request failed).
struct PricedMatch {
  const LocalSet* set;
  const ProductNumberMap* numbers;
  std::optional<ProductPriceMap> prices;
};

// One transaction per set: a set's prices and their history rows come or go together, and the write
// lock is held for one set's rows at a time, so the interface's own writes wait for milliseconds, not
// for the whole refresh. A failure keeps the sets written before it.
Result<uint64_t> write_prices(db::Connection& conn, bool fill_only, const std::vector<PricedMatch>& matches,
                              const std::string& captured_at) {
  TCG_ASSIGN(auto write, PriceWriter::prepare(conn, fill_only ? kFillPrices : kReplacePrices));
  uint64_t priced = 0;
  for (const PricedMatch& match : matches) {
    if (!match.prices) continue;
    TCG_ASSIGN(auto tx, db::Transaction::begin(conn));
    for (const LocalPrinting& printing : match.set->printings) {
      // For key "25", numbers might give product 4100 and prices 3.50 for 4100; a miss at either
      // step leaves the printing as it was.
      auto product = match.numbers->find(printing.key);
      if (product == match.numbers->end()) continue;
      auto usd = match.prices->find(product->second);
      if (usd == match.prices->end()) continue;
      TCG_TRY(write.price(printing.scryfall_id, usd->second, captured_at));
      TCG_TRY(write.history(printing.scryfall_id, usd->second, captured_at));
      ++priced;
    }
    // The writer is prepared once and used for all sets, so it is reset before each commit and not
    // rebuilt.
    write.reset();
    TCG_TRY(tx.commit());
  }
  return priced;
}

// A char before the string, not a one-letter literal: GCC 12 warns falsely (-Wrestrict, GCC PR 105651).
std::string position(size_t i, size_t n) { return '(' + std::to_string(i + 1) + '/' + std::to_string(n) + ')'; }

}  // namespace

void to_json(Json& j, const PriceRefreshSummary& s) {
  write_record(j, "sets_total", s.sets_total, "sets_matched", s.sets_matched, "cards_total", s.cards_total,
               "cards_priced", s.cards_priced);
}

std::vector<SetMatch> match_sets(const std::vector<LocalSet>& sets, const std::vector<TcgcsvGroupProducts>& groups) {
  std::vector<SetMatch> matches;
  for (size_t s = 0; s < sets.size(); ++s) {
    const LocalSet& set = sets[s];
    // A set with only the numbers 1, 2 and 3 would fully overlap any group that has them, so it
    // gets no match. Past this test keys is never empty and the ratio below can't divide by zero.
    if (set.printings.size() < 4) continue;
    std::unordered_set<std::string> keys;
    for (const LocalPrinting& p : set.printings) keys.insert(p.key);
    std::optional<size_t> best;
    double best_ratio = 0;
    double best_similarity = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
      size_t overlap = 0;
      // Measured against the local set's distinct keys: 60 found of 80 gives 0.75, however many
      // more products the group has.
      for (const std::string& key : keys) overlap += groups[g].numbers.count(key);
      const double ratio = static_cast<double>(overlap) / static_cast<double>(keys.size());
      if (ratio < 0.5) continue;
      const double similarity = set_name_similarity(set.name, groups[g].name);
      // The name only breaks ties between equal ratios, which compare exactly because the divisor
      // is the same for each group. On a full tie the earlier group stays. Sets choose
      // independently, so two may pick the same group.
      if (!best || ratio > best_ratio || (ratio == best_ratio && similarity > best_similarity)) {
        best = g;
        best_ratio = ratio;
        best_similarity = similarity;
      }
    }
    if (best) matches.push_back({s, *best});
  }
  return matches;
}

Result<PriceRefreshSummary> refresh_tcgcsv_prices(db::Connection& conn, const std::string& game,
                                                  std::string_view api_base, const ProgressCallback& progress,
                                                  const Clock& clock) {
  const auto category = tcgcsv_category(game);
  if (!category) return AppError::invalid_input("tcgcsv price refresh isn't supported for " + game + ".");
  TCG_ASSIGN(const std::vector<LocalSet> sets, read_local_index(conn, game));
  PriceRefreshSummary summary;
  summary.sets_total = sets.size();
  for (const LocalSet& set : sets) summary.cards_total += set.printings.size();
  // Checked before the first request, so an unsynced game costs no download.
  if (summary.cards_total == 0) {
    return AppError::invalid_input("No " + game + " cards synced yet — sync the " + game + " database first.");
  }

  report_progress(progress, "index", 0, 0, "Contacting tcgcsv (TCGplayer prices)…");
  TCG_ASSIGN(const Json groups_doc, tcgcsv_get_json(tcgcsv_groups_url(api_base, *category)));
  const std::vector<TcgcsvGroup> groups = read_tcgcsv_groups(groups_doc);

  std::vector<TcgcsvGroupProducts> products;
  TcgcsvRequests product_requests;
  for (size_t i = 0; i < groups.size(); ++i) {
    report_progress(progress, "download", i, groups.size(), "Reading TCGplayer sets… " + position(i, groups.size()));
    auto doc = product_requests.take(tcgcsv_get_json(tcgcsv_products_url(api_base, *category, groups[i].group_id)));
    if (doc) products.push_back({groups[i].group_id, groups[i].name, read_product_numbers(*doc, game)});
  }
  if (product_requests.all_failed()) return std::move(*product_requests.first_error);

  const std::vector<SetMatch> matches = match_sets(sets, products);
  summary.sets_matched = matches.size();
  const std::string captured_at = rfc3339_utc(clock());

  std::vector<PricedMatch> priced;
  TcgcsvRequests price_requests;
  for (size_t i = 0; i < matches.size(); ++i) {
    report_progress(progress, "import", i, matches.size(), "Pricing sets… " + position(i, matches.size()));
    // Matches index products, not groups, and the two differ once a products request has failed:
    // with the second of three groups missing, products[1] is groups[2].
    const TcgcsvGroupProducts& group = products[matches[i].group];
    auto doc = price_requests.take(tcgcsv_get_json(tcgcsv_prices_url(api_base, *category, group.group_id)));
    priced.push_back({&sets[matches[i].set], &group.numbers,
                      doc ? std::optional<ProductPriceMap>(read_product_prices(*doc)) : std::nullopt});
  }
  // Without matches no request was made and this doesn't fire; the run then ends with 0 cards
  // priced.
  if (price_requests.all_failed()) return std::move(*price_requests.first_error);

  // The database is written only from here on, after the last request; Magic alone runs in
  // fill-only mode.
  TCG_ASSIGN(summary.cards_priced, write_prices(conn, game == "mtg", priced, captured_at));
  report_progress(progress, "done", summary.cards_priced, summary.cards_total,
                  "Priced " + std::to_string(summary.cards_priced) + " cards across " +
                      std::to_string(summary.sets_matched) + " sets");
  return summary;
}

Result<PriceRefreshSummary> run_price_refresh_job(AppState& state, AppHandle& app, const std::string& game,
                                                  std::string_view api_base, const Clock& clock) {
  return run_guarded_job("price refresh task", [&]() -> Result<PriceRefreshSummary> {
    TCG_ASSIGN(auto conn, db::open_connection(state.db_path()));
    ProgressCallback report = progress_emitter(app);
    // An error returns here, so the fallback is rebuilt only after a completed refresh, on the
    // same connection.
    TCG_ASSIGN(PriceRefreshSummary summary, refresh_tcgcsv_prices(conn, game, api_base, report, clock));
    report("fallback", 0, 1, "Updating price estimates…");
    ignore_failure(rebuild_oracle_price_fallback(conn), "estimates only; the refresh stands without them");
    return summary;
  });
}

}  // namespace tcg
