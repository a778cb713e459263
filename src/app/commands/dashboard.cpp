/*
 * Builds one JSON object in two steps, collection figures first and then at most five decks; an
 * error in either returns instead of a partial reply.
 */
#include "app/commands/dashboard.hpp"

#include "collection/dashboard.hpp"
#include "decks/deck_service.hpp"

namespace tcg {

Result<Json> dashboard_summary(AppState& state) {
  Json reply = Json::object();
  {
    TCG_ASSIGN(auto db, state.db.lock());
    TCG_ASSIGN(DashboardFigures figures, read_dashboard_figures(*db));
    write_dashboard_figures(reply, figures);
  }
  // The first guard ended with its block, so this lock cannot wait on it.
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_ASSIGN(std::vector<Deck> decks, decks::list_decks(*db));
  if (decks.size() > 5) decks.resize(5);
  reply["recent_decks"] = decks;
  return reply;
}

void register_dashboard_commands(CommandTable& table) { table.read_lane("dashboard_summary", &dashboard_summary); }

}  // namespace tcg
