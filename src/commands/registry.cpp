// The program's command table: every command group registers its own commands here, once.
#include "commands/cards.hpp"
#include "commands/command_table.hpp"
#include "commands/games.hpp"
#include "commands/images.hpp"
#include "commands/settings.hpp"
#include "commands/sync.hpp"

namespace tcg {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_settings_commands(t);
    register_games_commands(t);
    register_cards_commands(t);
    register_images_commands(t);
    register_sync_commands(t);
    return t;
  }();
  return table;
}

}  // namespace tcg
