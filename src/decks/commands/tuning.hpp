#pragma once
// Commands of deck tuning: find_deck_combos (the outside combo service) and deck_suggestions (the local
// catalogue).
#include "dispatch/command_table.hpp"

namespace tcg {

void register_tuning_commands(CommandTable& table);

}  // namespace tcg
