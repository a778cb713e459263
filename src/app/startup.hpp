#pragma once
// Start-up: the data folder, the database, the image cache folder and the two shared objects that
// command handlers receive.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "netplay/session.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "core/state.hpp"

namespace tcg {

// The shared objects that start-up registers, in registration order.
struct Core {
  std::unique_ptr<AppState> state;
  std::unique_ptr<NetplaySession> net;
};

// The data folder start-up uses: the staging folder named by the environment (exactly as set), else
// the per-user folder. Creates nothing. The window asks it to place its web profile before the hook
// has run.
Result<std::filesystem::path> resolve_data_dir();

// The start-up hook. On failure the error is a Message carrying the whole text the program reports,
// beginning with "Failed to setup app: " (or "failed to resolve app data dir").
Result<Core> setup_app();

}  // namespace tcg
