/*
 * Answers the two analytics readings by locking the shared connection and handing it to the
 * reading functions, with `top` passed on as it came; a failed lock ends the command with its
 * error.
 */
#include "collection/commands/analytics.hpp"

namespace tcg {

Result<CollectionInsights> collection_insights(AppState& state, std::optional<uint32_t> top) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_collection_insights(*db, top);
}

Result<std::vector<SetCompletionRow>> set_completion(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_set_completion(*db);
}

void register_analytics_commands(CommandTable& table) {
  table.read_lane("collection_insights", &collection_insights, arg<std::optional<uint32_t>>("top"));
  table.read_lane("set_completion", &set_completion);
}

}  // namespace tcg
