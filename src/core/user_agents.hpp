#pragma once
// The user agents of the program's outside requests: the one table, by the kind of service asked.
#include <string_view>

namespace tcg::user_agent {

// Scryfall's bulk data and the card images.
inline constexpr std::string_view kScryfall = "TallowmereTCG/0.1 (desktop app)";
// The rulings of a card.
inline constexpr std::string_view kRulings = "TallowmereTCG/0.4 (+local)";
// The other catalogue, price and combo services.
inline constexpr std::string_view kCatalog = "TallowmereTCG/0.5 (+local)";
// The deck-building sites a deck link is imported from.
inline constexpr std::string_view kDeckSites = "TallowmereTCG/0.6 (+local)";
// The update feed and its packages.
inline constexpr std::string_view kUpdater = "TallowmereTCG-updater";

}  // namespace tcg::user_agent
