/*
 * Collects a game's non-card products in memory and upserts them as one batch.
 * refresh_sealed_prices fetches the group index, then each group's products and, if those were
 * read, its prices; it builds a SealedRow per product and hands the rows to write_sealed. Prices
 * are joined by product id, and two TcgcsvRequests tallies decide at the end whether enough was
 * read to write at all. run_sealed_sync_job wraps this with its own connection and the app's
 * progress emitter.
 */
#include "import/sources/sealed_products.hpp"

#include <optional>
#include <vector>

#include "import/sources/tcgcsv_client.hpp"
#include "db/connection.hpp"
#include "import/catalog_writer.hpp"

namespace tcg {
namespace {

// ?8 says whether the group's prices were read: when they were not, a stored market price stays.
constexpr const char* kUpsertSql =
    "INSERT INTO sealed_products (product_id, game, group_id, name, group_name, market_price, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
    "ON CONFLICT(product_id) DO UPDATE SET "
    "market_price = CASE WHEN ?8 THEN excluded.market_price ELSE sealed_products.market_price END, "
    "name = excluded.name, group_name = excluded.group_name, updated_at = excluded.updated_at";

struct SealedRow {
  uint32_t product_id;
  uint32_t group_id;
  std::string name;
  // Points into the groups vector of refresh_sealed_prices, which must outlive the rows and stay
  // unchanged while they are in use.
  const std::string* group_name;
  std::optional<double> market_price;
  bool priced;  // the group's prices document was read
};

Result<uint64_t> write_sealed(db::Connection& conn, const std::string& game, const std::vector<SealedRow>& rows,
                              const std::string& updated_at) {
  TCG_ASSIGN(auto tx, db::Transaction::begin(conn));
  TCG_ASSIGN(auto upsert, conn.prepare(kUpsertSql));
  for (const SealedRow& r : rows) {
    // A product may come up twice, and the later row then wins, except that an unpriced one leaves
    // the price alone: 90.0 from one group stays when the second group's prices request failed.
    TCG_TRY(upsert.execute(static_cast<int64_t>(r.product_id), game, static_cast<int64_t>(r.group_id), r.name,
                           *r.group_name, r.market_price, updated_at, r.priced));
  }
  // Drops the prepared statement before the commit, so it is no longer open on the connection when
  // the transaction ends.
  upsert = db::Statement();
  TCG_TRY(tx.commit());
  return rows.size();
}

}  // namespace

void to_json(Json& j, const SealedRefreshSummary& s) { write_record(j, "products", s.products); }

Result<SealedRefreshSummary> refresh_sealed_prices(db::Connection& conn, const std::string& game,
                                                   std::string_view api_base, const ProgressCallback& progress,
                                                   const Clock& clock) {
  const auto category = tcgcsv_category(game);
  if (!category) return AppError::invalid_input("Sealed pricing isn't supported for " + game + ".");
  report_progress(progress, "index", 0, 0, "Contacting tcgcsv (sealed products)…");
  TCG_ASSIGN(const Json groups_doc, tcgcsv_get_json(tcgcsv_groups_url(api_base, *category)));
  const std::vector<TcgcsvGroup> groups = read_tcgcsv_groups(groups_doc);
  const std::string updated_at = rfc3339_utc(clock());

  std::vector<SealedRow> rows;
  TcgcsvRequests product_requests;
  TcgcsvRequests price_requests;
  for (size_t n = 0; n < groups.size(); ++n) {
    const TcgcsvGroup& group = groups[n];
    report_progress(progress, "import", n, groups.size(),
                    "Reading sealed products… (" + std::to_string(n + 1) + "/" + std::to_string(groups.size()) + ")");
    // A failed products request skips the group before its prices are asked for, so price_requests
    // counts only groups whose products were read.
    auto products = product_requests.take(tcgcsv_get_json(tcgcsv_products_url(api_base, *category, group.group_id)));
    if (!products) continue;
    auto prices_doc = price_requests.take(tcgcsv_get_json(tcgcsv_prices_url(api_base, *category, group.group_id)));
    const ProductPriceMap prices = prices_doc ? read_product_prices(*prices_doc) : ProductPriceMap{};
    for (const DocView product : DocView(*products)["results"].elements()) {
      if (is_card_product(*product.json())) continue;
      auto id = read_tcgcsv_id(product["productId"]);
      if (!id) continue;
      auto price = prices.find(*id);
      // A product missing from prices gets an empty price either way; the last field tells the
      // upsert whether that clears the stored price or keeps it.
      rows.push_back({*id, group.group_id, product["name"].string().value_or(""), &group.name,
                      price == prices.end() ? std::nullopt : std::optional<double>(price->second),
                      prices_doc.has_value()});
    }
  }
  // Products are judged first: if all of them failed, no prices request was made and the second
  // test could not fire. With an empty group index neither fires, and the run ends with a count of
  // 0.
  if (product_requests.all_failed()) return std::move(*product_requests.first_error);
  if (price_requests.all_failed()) return std::move(*price_requests.first_error);

  TCG_ASSIGN(uint64_t count, write_sealed(conn, game, rows, updated_at));
  report_progress(progress, "done", count, count, "Synced " + std::to_string(count) + " sealed products");
  return SealedRefreshSummary{count};
}

Result<SealedRefreshSummary> run_sealed_sync_job(AppState& state, AppHandle& app, const std::string& game,
                                                 std::string_view api_base, const Clock& clock) {
  return run_guarded_job("sealed sync task", [&]() -> Result<SealedRefreshSummary> {
    TCG_ASSIGN(auto conn, db::open_connection(state.db_path()));
    return refresh_sealed_prices(conn, game, api_base, progress_emitter(app), clock);
  });
}

}  // namespace tcg
