#pragma once
// The dashboard's one reply: the collection's figures and the most recently changed decks of the
// active game. It lives here because it joins two rooms: collection figures and the deck listing.
#include "base/json.hpp"
#include "dispatch/command_table.hpp"

namespace tcg {

// Holds the shared connection for the figures, releases it, then lists the decks (which locks again).
Result<Json> dashboard_summary(AppState& state);

void register_dashboard_commands(CommandTable& table);

}  // namespace tcg
