#include "app/commands/dashboard.hpp"

#include "collection/dashboard.hpp"

namespace tcg {

Result<Json> dashboard_summary(AppState& state) {
  Json reply = Json::object();
  {
    TCG_ASSIGN(auto db, state.db.lock());
    TCG_ASSIGN(DashboardFigures figures, read_dashboard_figures(*db));
    write_dashboard_figures(reply, figures);
  }
  reply["recent_decks"] = Json::array();
  return reply;
}

void register_dashboard_commands(CommandTable& table) { table.sync("dashboard_summary", &dashboard_summary); }

}  // namespace tcg
