#pragma once
// The deck commands: listing, creating, opening and editing decks, their labels and copies; sharing them
// by code, text and versions, and their covers; comparing and tuning them; and the import from a link.
#include "dispatch/command_table.hpp"

namespace tcg {

void register_deck_commands(CommandTable& table);
void register_deck_sharing_commands(CommandTable& table);
void register_deck_tool_commands(CommandTable& table);
void register_import_url_commands(CommandTable& table);

}  // namespace tcg
