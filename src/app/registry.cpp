// Every command group registers its own commands here, once.
#include "catalog/commands/cards.hpp"
#include "app/registry.hpp"
#include "app/commands/cloud_session.hpp"
#include "app/commands/dashboard.hpp"
#include "app/commands/games.hpp"
#include "catalog/commands/images.hpp"
#include "cloud/commands/sync_cloud.hpp"
#include "collection/commands/collection.hpp"
#include "collection/commands/wishlist.hpp"
#include "decks/commands/play_log.hpp"
#include "decks/commands/tuning.hpp"
#include "decks/commands/decks.hpp"
#include "app/commands/settings.hpp"
#include "collection/commands/analytics.hpp"
#include "collection/commands/prices.hpp"
#include "collection/commands/sealed.hpp"
#include "import/commands/catalog_import.hpp"
#include "import/commands/tcgcsv.hpp"
#include "market/commands/marketplace.hpp"
#include "netplay/commands/netplay.hpp"

namespace tcg {

// The table is built on the first call and shared afterwards; the reference stays valid until
// static objects are destroyed at exit.
const CommandTable& command_table() {
  // Filling a local table inside a lambda lets the shared one be const. C++ runs this
  // initialisation once even when threads call together, and the others wait. A register function
  // must not call command_table() itself, as re-entering the initialisation is undefined
  // behaviour.
  static const CommandTable table = [] {
    CommandTable t;
    // Each call adds its group's commands to the same t; a new group needs its include above and a
    // call here.
    register_settings_commands(t);
    register_cloud_session_commands(t);
    register_games_commands(t);
    register_cards_commands(t);
    register_images_commands(t);
    register_catalog_import_commands(t);
    register_tcgcsv_commands(t);
    register_collection_commands(t);
    register_wishlist_commands(t);
    register_prices_commands(t);
    register_sealed_commands(t);
    register_analytics_commands(t);
    register_dashboard_commands(t);
    register_play_log_commands(t);
    register_tuning_commands(t);
    register_netplay_commands(t);
    register_deck_commands(t);
    register_deck_sharing_commands(t);
    register_deck_tool_commands(t);
    register_import_url_commands(t);
    register_sync_cloud_commands(t);
    register_marketplace_commands(t);
    return t;
  }();
  return table;
}

}  // namespace tcg
