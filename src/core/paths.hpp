#pragma once
// The application's identity and the per-user folders it lives in.
#include <filesystem>
#include <optional>

namespace tcg {

inline constexpr const char* kAppIdentifier = "com.tallowmere.tcg";
inline constexpr const char* kProductName = "Tallowmere TCG";

// The per-user application-data folder: $XDG_DATA_HOME (or ~/.local/share) joined with the identifier.
// Empty when neither can be resolved.
std::optional<std::filesystem::path> user_data_dir();
// The per-user configuration folder ($XDG_CONFIG_HOME or ~/.config, joined with the identifier).
std::optional<std::filesystem::path> user_config_dir();

// The staging data folder named by TALLOWMERE_DATA_DIR: set, valid UTF-8 and not blank, used exactly as
// set. A run with one is a staging run.
std::optional<std::filesystem::path> staging_data_dir();

}  // namespace tcg
