#pragma once
// The collection analytics commands: value breakdowns, the most valuable entries and set completion.
#include <optional>
#include <vector>

#include "collection/insights.hpp"
#include "dispatch/command_table.hpp"

namespace tcg {

Result<CollectionInsights> collection_insights(AppState& state, std::optional<uint32_t> top);
Result<std::vector<SetCompletionRow>> set_completion(AppState& state);

void register_analytics_commands(CommandTable& table);

}  // namespace tcg
