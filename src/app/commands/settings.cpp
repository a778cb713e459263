#include "app/commands/settings.hpp"

#include <fstream>
#include <system_error>

#include "base/base64.hpp"
#include "db/backup.hpp"
#include "db/migrations.hpp"
#include "base/fs.hpp"
#include "core/settings.hpp"
#include "core/user_files.hpp"
#include "base/text.hpp"

namespace tcg {

namespace fs = std::filesystem;

void to_json(Json& j, const AppPaths& p) {
  j = Json::object();
  j["data_dir"] = p.data_dir;
  j["cache_dir"] = p.cache_dir;
  j["db_path"] = p.db_path;
}

Result<std::optional<std::string>> get_setting(AppState& state, std::string key) {
  TCG_ASSIGN(auto db, state.db.lock());
  auto value = read_setting(*db, key);
  if (value && is_protected_setting(key)) return reveal_value(*value);
  return value;
}

Result<void> set_setting(AppState& state, std::string key, std::string value) {
  if (is_protected_setting(key)) {
    TCG_ASSIGN(value, protect_value(value));
  }
  TCG_ASSIGN(auto db, state.db.lock());
  return upsert_setting(*db, key, value);
}

Result<std::map<std::string, std::string>> get_all_settings(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_ASSIGN(auto st, db->prepare("SELECT key, value FROM app_settings"));
  std::map<std::string, std::string> out;
  for (;;) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) break;
    TCG_ASSIGN(std::string key, st.read_text(0));
    TCG_ASSIGN(std::string value, st.read_text(1));
    out[std::move(key)] = std::move(value);
  }
  return out;
}

Result<AppPaths> get_paths(AppState& state) {
  TCG_ASSIGN(auto cache, state.cache_dir.lock());
  return AppPaths{display_path(state.data_dir), display_path(*cache), display_path(state.db_path())};
}

Result<uint64_t> clear_cache(AppState& state) {
  uint64_t total = 0;
  {
    TCG_ASSIGN(auto cache, state.cache_dir.lock());
    for (const char* size : {"small", "normal"}) {
      fs::path dir = *cache / size;
      TCG_ASSIGN(uint64_t n, clear_dir(dir));
      total += n;
      std::error_code ec;
      fs::remove(dir, ec);
    }
  }
  TCG_ASSIGN(uint64_t n, clear_dir(state.data_dir / "bulk"));
  return total + n;
}

Result<void> set_cache_location(AppState& state, std::string path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec || !fs::is_directory(path)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return io_error(ec);
  }
  {
    TCG_ASSIGN(auto cache, state.cache_dir.lock());
    *cache = fs::path(path);
  }
  TCG_ASSIGN(auto db, state.db.lock());
  return upsert_setting(*db, "cache_dir", path);
}

namespace {
// A backup to restore must be a database of this program at a schema version it can migrate.
Status check_backup_source(const std::string& src) {
  TCG_ASSIGN(db::Connection conn, db::open_existing_read_only(src));
  TCG_ASSIGN(int64_t tables, db::query_int(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                                 "name IN ('app_settings', 'cards', 'card_printings')"));
  if (tables < 3) return AppError::invalid_input("that file is not a Tallowmere TCG backup");
  TCG_ASSIGN(int64_t version, conn.user_version());
  if (version > db::kSchemaVersion)
    return AppError::invalid_input("that backup was made by a newer version of Tallowmere TCG");
  return ok();
}
}  // namespace

Result<uint64_t> export_backup(AppState& state, std::string dest) {
  TCG_TRY(check_not_live_database(state, dest, "backup file"));
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_TRY(replace_file(dest, [&](const fs::path& temp) { return db::backup_to_file(*db, temp); }));
  std::error_code ec;
  auto size = fs::file_size(dest, ec);
  return ec ? uint64_t{0} : static_cast<uint64_t>(size);
}

Result<void> import_backup(AppState& state, std::string src) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(src, ec))) return AppError::not_found(src);
  TCG_TRY(check_not_live_database(state, src, "backup file"));
  TCG_TRY(check_backup_source(src));
  TCG_ASSIGN(auto db, state.db.lock());
  {
    TCG_ASSIGN(db::Connection in, db::open_existing_read_only(src));
    TCG_TRY(db::backup(in, *db));
  }
  // A backup of an older version is brought up to date at once, not only at the next start.
  return db::run_migrations(*db);
}

Result<void> save_binary(AppState& state, std::string path, std::string data_base64) {
  std::vector<uint8_t> bytes;
  std::string err;
  if (!base64_decode(data_base64, bytes, err)) return AppError::invalid_input("invalid image data: " + err);
  return write_user_file(state, path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<std::string> read_text_file(std::string path) {
  constexpr uintmax_t kMaxBytes = 8'388'608;
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec) return AppError::invalid_input("could not read that file: " + ec.message());
  if (!fs::is_regular_file(status))
    return AppError::invalid_input("could not read that file: " + std::make_error_code(std::errc::is_a_directory).message());
  auto size = fs::file_size(path, ec);
  if (ec) return AppError::invalid_input("could not read that file: " + ec.message());
  if (size > kMaxBytes) return AppError::invalid_input("that file is too large to import");
  std::ifstream in(path, std::ios::binary);
  if (!in) return AppError::invalid_input("could not read that file as text: " +
                                          std::error_code(errno, std::generic_category()).message());
  std::string content(static_cast<size_t>(size), '\0');
  in.read(content.data(), static_cast<std::streamsize>(size));
  content.resize(static_cast<size_t>(in.gcount()));
  std::string why;
  if (!valid_utf8(content, &why)) return AppError::invalid_input("could not read that file as text: " + why);
  return content;
}

void register_settings_commands(CommandTable& t) {
  t.sync("get_setting", &get_setting, arg<std::string>("key"));
  t.sync("set_setting", &set_setting, arg<std::string>("key"), arg<std::string>("value"));
  t.sync("get_all_settings", &get_all_settings);
  t.sync("get_paths", &get_paths);
  t.sync("clear_cache", &clear_cache);
  t.sync("set_cache_location", &set_cache_location, arg<std::string>("path"));
  t.sync("export_backup", &export_backup, arg<std::string>("dest"));
  t.sync("import_backup", &import_backup, arg<std::string>("src"));
  t.sync("save_binary", &save_binary, arg<std::string>("path"), arg<std::string>("dataBase64"));
  t.sync("read_text_file", &read_text_file, arg<std::string>("path"));
}

}  // namespace tcg
