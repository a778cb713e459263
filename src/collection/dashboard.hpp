#pragma once
// The dashboard's figures of the active game: the collection's size and value, the number of decks, the
// wishlist's size and value, the size of the local catalogue and the time of the last Magic catalogue
// sync. The recent decks come from the deck listing, which stands above this room.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// The two values are in the currency of the setting, unrounded, whatever the key names say.
struct DashboardFigures {
  double collection_value_usd = 0;
  int64_t cards_owned = 0;
  int64_t unique_cards_owned = 0;
  int64_t deck_count = 0;
  int64_t wishlist_count = 0;
  double wishlist_value_usd = 0;
  int64_t card_db_count = 0;
  std::optional<std::string> last_sync_at;
};
// The eight keys in reply order, into an object.
void write_dashboard_figures(Json& obj, const DashboardFigures& f);

// Only entries whose printing is in the catalogue count; an unpriced one adds 0 to a value.
// `last_sync_at` is the Magic sync's setting whatever game is active, nothing when unreadable.
Result<DashboardFigures> read_dashboard_figures(db::Connection& conn);

}  // namespace tcg
