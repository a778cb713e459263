#pragma once
// The three reads of remote play: the deck a player brings, the matching of a camera-scanned card name
// (the brought deck's cards first), and the pictured printings of a deck's cards. Each takes the
// database lock alone; netplay_scan_match reads the session before it, never together.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/card_record.hpp"
#include "core/state.hpp"
#include "netplay/protocol.hpp"
#include "netplay/session.hpp"

namespace tcg {

struct PrintingVariant {
  std::string oracle_id;
  std::string scryfall_id;
};
void to_json(Json& j, const PrintingVariant& v);

// Absent without a deck id; a deck id that names no deck is a Database error. Read as the deck service
// reads decks: a deck without a format brings "casual", and its cards are the deck's entries.
Result<std::optional<NetDeck>> load_netplay_deck(AppState& state, std::optional<int64_t> deck_id);
// `limit` 8 when absent, bounded to 1..25. A text beyond the query limit, or a query beyond SQLite's,
// is refused as scan_match refuses it.
Result<std::vector<Card>> netplay_scan_match(AppState& state, NetplaySession& net, std::string text,
                                             std::optional<int64_t> limit);
// `perCard` 12 when absent, bounded to 1..40.
Result<std::vector<PrintingVariant>> deck_printing_variants(AppState& state, int64_t deck_id,
                                                            std::optional<int64_t> per_card);

}  // namespace tcg
