// Every command group registers its own commands here, once.
#include "catalog/commands/cards.hpp"
#include "app/registry.hpp"
#include "app/commands/games.hpp"
#include "catalog/commands/images.hpp"
#include "app/commands/settings.hpp"
#include "import/commands/catalog_import.hpp"

namespace tcg {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_settings_commands(t);
    register_games_commands(t);
    register_cards_commands(t);
    register_images_commands(t);
    register_catalog_import_commands(t);
    return t;
  }();
  return table;
}

}  // namespace tcg
