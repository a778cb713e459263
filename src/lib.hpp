#pragma once
// Start-up: the data folder, the database, the image cache folder and the two shared objects that
// command handlers receive.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "netplay/session.hpp"
#include "result.hpp"
#include "state.hpp"

namespace tcg {

inline constexpr const char* kAppIdentifier = "com.tallowmere.tcg";
inline constexpr const char* kProductName = "Tallowmere TCG";

// The shared objects that start-up registers, in registration order.
struct Core {
  std::unique_ptr<AppState> state;
  std::unique_ptr<NetplaySession> net;
};

// The per-user application-data folder: $XDG_DATA_HOME (or ~/.local/share) joined with the identifier.
// Empty when neither can be resolved.
std::optional<std::filesystem::path> user_data_dir();
// The per-user configuration folder ($XDG_CONFIG_HOME or ~/.config, joined with the identifier).
std::optional<std::filesystem::path> user_config_dir();

// The start-up hook. On failure the error is a Message carrying the whole text the program reports,
// beginning with "Failed to setup app: " (or "failed to resolve app data dir").
Result<Core> setup_app();

}  // namespace tcg
