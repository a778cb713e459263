#pragma once
// The Disney Lorcana catalogue from the Lorcast API's bulk card list.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "import/progress.hpp"

namespace tcg {

// GET {api_base}/v0/bulk/cards (120 s for the whole request) and imports the array. Reports "index",
// "import" and "done". Network for transport failures; InvalidInput "Lorcast bulk download failed: …" or
// "unexpected Lorcast response: …"; Database from the import.
Result<ImportSummary> import_lorcast_catalog(db::Connection& conn, const ProgressCallback& progress,
                                             std::string_view api_base, std::string_view run_time);

// Writes every English element in one transaction and rebuilds default_printing. All or nothing.
Result<ImportSummary> import_lorcast_cards(db::Connection& conn, const Json& cards, const ProgressCallback& progress,
                                           uint64_t total, std::string_view run_time);

std::vector<std::string> lorcast_inks(const Json& card);
std::string lorcast_type_line(const Json& card);

}  // namespace tcg
