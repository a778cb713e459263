#pragma once
// The catalogue of sealed products (booster boxes, packs, decks, tins: every TCGplayer product without a
// card number) with their market prices, refreshed from tcgcsv for one game. Only this refresh writes
// `sealed_products`; the sealed items read it.
//
// Every groups, products and prices document is downloaded and read first; the rows are then written in
// one short transaction, so the database's write lock is never held across a request.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "core/app_handle.hpp"
#include "core/state.hpp"
#include "db/sqlite.hpp"
#include "import/progress.hpp"

namespace tcg {

struct SealedRefreshSummary {
  uint64_t products = 0;  // rows written by this run (a product listed by two groups counts twice)
  bool operator==(const SealedRefreshSummary&) const = default;
};
void to_json(Json& j, const SealedRefreshSummary& s);

// The refresh on `conn` against the service at `api_base`. Progress: "index", "import" per group, "done".
// A group whose products fail is skipped. A group whose prices fail still has its products written, with
// their stored market prices kept (new products get none); a prices document without an entry for a
// product clears its price. When every products request, or every prices request, failed, the refresh
// ends with the first of those errors and writes nothing.
Result<SealedRefreshSummary> refresh_sealed_prices(db::Connection& conn, const std::string& game,
                                                   std::string_view api_base, const ProgressCallback& progress,
                                                   const Clock& clock);

// The blocking job: a connection of its own and the refresh. An exception fails it with "sealed sync
// task failed: …".
Result<SealedRefreshSummary> run_sealed_sync_job(AppState& state, AppHandle& app, const std::string& game,
                                                 std::string_view api_base, const Clock& clock);

}  // namespace tcg
