/*
 * Thin command handlers over the settings store, the backups and the program's folders. Setting
 * reads and writes lock the database here, while the cache, backup and file commands hand over to
 * functions that do their own locking and checks. The registration at the end ties each handler to
 * its command name and arguments.
 */
#include "app/commands/settings.hpp"

#include "app/backups.hpp"
#include "app/files.hpp"
#include "base/base64.hpp"
#include "base/fs.hpp"
#include "core/settings.hpp"

namespace tcg {

void to_json(Json& j, const AppPaths& p) {
  write_record(j, "data_dir", p.data_dir, "cache_dir", p.cache_dir, "db_path", p.db_path);
}

Result<std::optional<std::string>> get_setting(AppState& state, std::string key) {
  TCG_ASSIGN(auto db, state.db.lock());
  // The key goes along with the value because it takes part in how the stored form is turned back;
  // stored_setting_value gets it too on the way in.
  return revealed_setting_value(key, read_setting(*db, key));
}

Status set_setting(AppState& state, std::string key, std::string value) {
  // Converted before the lock is taken, so a failure here leaves the old value in place.
  TCG_ASSIGN(std::string stored, stored_setting_value(key, std::move(value)));
  TCG_ASSIGN(auto db, state.db.lock());
  return upsert_setting(*db, key, stored);
}

Result<std::map<std::string, std::string>> get_all_settings(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_all_settings(*db);
}

Result<AppPaths> get_paths(AppState& state) {
  // The cache folder can change while the program runs (move_image_cache), so it is read under its
  // own lock.
  TCG_ASSIGN(auto cache, state.cache_dir.lock());
  return AppPaths{display_path(state.data_dir), display_path(*cache), display_path(state.db_path())};
}

Result<uint64_t> clear_cache(AppState& state) { return clear_cached_downloads(state); }

Status set_cache_location(AppState& state, std::string path) { return move_image_cache(state, path); }

Result<uint64_t> export_backup(AppState& state, std::string dest) { return export_backup_to(state, dest); }

Status import_backup(AppState& state, std::string src) { return import_backup_from(state, src); }

Status save_binary(AppState& state, std::string path, std::string data_base64) {
  auto bytes = base64_decode(data_base64);
  // The whole text is decoded before the file is touched, so bad base64 leaves an existing file
  // unchanged.
  if (!bytes.ok()) return AppError::invalid_input("invalid image data: " + bytes.error().detail());
  return save_binary_file(state, path, *bytes);
}

Result<std::string> read_text_file(std::string path) { return read_text_file_content(path); }

void register_settings_commands(CommandTable& t) {
  t.sync("get_setting", &get_setting, arg<std::string>("key")).stores_nothing();
  t.sync("set_setting", &set_setting, arg<std::string>("key"), arg<std::string>("value"));
  t.sync("get_all_settings", &get_all_settings);
  t.sync("get_paths", &get_paths).stores_nothing();
  t.sync("clear_cache", &clear_cache);
  // file_arg states what the command does with the path: export_backup writes its dest,
  // import_backup reads its src. Keep it in step with the handler.
  t.sync("set_cache_location", &set_cache_location, file_arg("path", FileUse::folder));
  t.sync("export_backup", &export_backup, file_arg("dest", FileUse::write));
  t.sync("import_backup", &import_backup, file_arg("src", FileUse::read, Upload{}));
  t.sync("save_binary", &save_binary, file_arg("path", FileUse::write), arg<std::string>("dataBase64"));
  // The command, not base/fs's reader of the same name.
  t.sync("read_text_file", static_cast<Result<std::string> (*)(std::string)>(&read_text_file),
         file_arg("path", FileUse::read));
}

}  // namespace tcg
