#pragma once
// The Yu-Gi-Oh! catalogue from the YGOPRODeck card-info service, and the repoint of legacy printings
// whose id is the bare passcode.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/sqlite.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "import/progress.hpp"

namespace tcg {

// GET {api_base}/api/v7/cardinfo.php and imports its `data` array. Reports "index", "import" and
// "done". Network for transport failures; InvalidInput "YGOPRODeck download failed: …", "unexpected
// YGOPRODeck response: …" or "YGOPRODeck response had no card data"; Database from the import.
Result<ImportSummary> import_yugioh_catalog(db::Connection& conn, const ProgressCallback& progress,
                                            std::string_view api_base, std::string_view run_time);

// Writes the card array in one transaction (cards, printings per set code and rarity, sets, prices, one
// history row per priced card), repoints legacy printings and rebuilds default_printing. All or nothing.
Result<ImportSummary> import_yugioh_cards(db::Connection& conn, const Json& cards, const ProgressCallback& progress,
                                          uint64_t total, std::string_view run_time);

// Moves every reference of a legacy passcode printing that now has other printings onto the cheapest of
// them (by usd, unpriced last, then smallest id), drops its price row and the printing, then removes the
// Yu-Gi-Oh sets no Yu-Gi-Oh printing names. Runs inside the caller's transaction.
Status repoint_legacy_yugioh_ids(db::Connection& conn);

// Pure rules of the import.
std::string ygo_type_line(const Json& card);
std::string ygo_ban_status(const Json& card);
std::pair<std::optional<std::string>, std::optional<std::string>> ygo_card_images(const Json& card);
std::optional<double> ygo_card_price(const Json& card);
std::string slugify(std::string_view text);

}  // namespace tcg
