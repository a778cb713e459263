/*
 * Resolves the per-user data and configuration folders and the optional staging folder from
 * environment variables. Nothing here creates a folder or checks that one exists.
 */
#include "core/paths.hpp"

#include <cstdlib>
#include <string_view>

#include "base/text.hpp"

namespace tcg {

namespace fs = std::filesystem;

namespace {
std::optional<fs::path> xdg_dir(const char* var, const char* fallback_below_home) {
  const char* v = std::getenv(var);
  // A relative or empty value falls through to HOME: with XDG_DATA_HOME=data and HOME=/home/u the
  // data folder is /home/u/.local/share/com.tallowmere.tcg.
  if (v && *v == '/') return fs::path(v) / kAppIdentifier;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return fs::path(home) / fallback_below_home / kAppIdentifier;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }
}  // namespace

std::optional<fs::path> user_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
std::optional<fs::path> user_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> staging_data_dir() {
  const char* env = std::getenv("TALLOWMERE_DATA_DIR");
  if (!env || !valid_utf8(env) || blank(env)) return std::nullopt;
  return fs::path(env);
}

}  // namespace tcg
