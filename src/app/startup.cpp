#include "app/startup.hpp"
#include "app/startup_one_command.hpp"

#include <cstdio>
#include <system_error>

#include "app/files.hpp"
#include "db/connection.hpp"
#include "core/paths.hpp"
#include "core/settings.hpp"
#include "netplay/session.hpp"

namespace tcg {

namespace fs = std::filesystem;

namespace {
// The page cache of a process that runs one command: SQLite's own default (2000 KiB).
constexpr int kOneCommandCache = -2000;

AppError setup_failure(const std::string& text) { return AppError::message("Failed to setup app: " + text); }
}  // namespace

Result<fs::path> resolve_data_dir() {
  if (auto env = staging_data_dir()) return *env;  // used exactly as set, untrimmed
  auto dir = user_data_dir();
  if (!dir) return AppError::message("failed to resolve app data dir");
  return *dir;
}

namespace {
Result<Core> set_up(bool one_command) {
  // 1. The data folder: a staging folder named by the environment, else the per-user folder.
  TCG_ASSIGN(fs::path data_dir, resolve_data_dir());
  const bool staging = staging_data_dir().has_value();

  // 2. Create it.
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) return setup_failure(ec.message());

  // 3. The core's one console line.
  if (staging) std::fprintf(stderr, "[tallowmere] STAGING data dir: %s\n", data_dir.c_str());

  // 4. Database, migrated.
  auto conn = db::init_database(data_dir / "tallowmere.db");
  if (!conn.ok()) return setup_failure("database init failed: " + conn.error().display());
  if (one_command) {
    if (auto cache = conn->exec("PRAGMA cache_size = " + std::to_string(kOneCommandCache)); !cache.ok())
      return setup_failure("database init failed: " + cache.error().display());
  }

  // 5./6. Image cache folder: the stored setting when it names a folder the program made, else the
  // program's folder inside the stored one, else image_cache in the data folder; created. A changed
  // folder is stored, so the setting always names what is in use.
  const std::optional<std::string> stored = read_setting(*conn, "cache_dir");
  auto cache = startup_cache_folder(data_dir, stored);
  if (!cache.ok()) return setup_failure(cache.error().detail());
  const fs::path cache_dir = *cache;
  if (stored && fs::path(*stored) != cache_dir) {
    if (auto saved = upsert_setting(*conn, "cache_dir", cache_dir.string()); !saved.ok()) {
      return setup_failure(saved.error().display());
    }
  }

  // 7./8. The shared objects.
  Core core;
  core.state = std::make_unique<AppState>();
  core.state->data_dir = data_dir;
  *core.state->db.lock().value() = std::move(conn).value();
  *core.state->cache_dir.lock().value() = cache_dir;
  core.net = std::make_unique<NetplaySession>();
  return core;
}

}  // namespace

Result<Core> setup_app() { return set_up(false); }

Result<Core> setup_app_for_one_command() { return set_up(true); }

}  // namespace tcg
