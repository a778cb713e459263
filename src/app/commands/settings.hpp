#pragma once
// Settings, paths and backups: the key-value settings, the folders in use, clearing cached downloads,
// moving the image cache, database backups, and the two file helpers of the import screens.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "dispatch/command_table.hpp"

namespace tcg {

struct AppPaths {
  std::string data_dir;
  std::string cache_dir;
  std::string db_path;
};
void to_json(Json& j, const AppPaths& p);

Result<std::optional<std::string>> get_setting(AppState& state, std::string key);
Status set_setting(AppState& state, std::string key, std::string value);
Result<std::map<std::string, std::string>> get_all_settings(AppState& state);
Result<AppPaths> get_paths(AppState& state);
Result<uint64_t> clear_cache(AppState& state);
Status set_cache_location(AppState& state, std::string path);
Result<uint64_t> export_backup(AppState& state, std::string dest);
Status import_backup(AppState& state, std::string src);
Status save_binary(AppState& state, std::string path, std::string data_base64);
Result<std::string> read_text_file(std::string path);

void register_settings_commands(CommandTable& table);

}  // namespace tcg
