/*
 * Keeps the interface's session items as sealed rows among the settings and hands them back
 * opened. Get, set and remove all pass their key through setting_key first, so a bad key fails
 * before the database is locked. Sealing and opening happen outside the lock, which is held just
 * for the row access. The client configuration comes from build constants and touches no shared
 * state.
 */
#include "app/commands/cloud_session.hpp"

#include "base/text.hpp"
#include "core/config.hpp"
#include "core/settings.hpp"

namespace tcg {

namespace {
constexpr size_t kMaxKey = 64;
constexpr size_t kMaxValue = 64 * 1024;

Result<std::string> setting_key(const std::string& key) {
  bool ok = !key.empty() && key.size() <= kMaxKey;
  for (char c : key) {
    // Once false, ok stays false; an empty key skips the loop and is already refused by the test
    // above.
    ok = ok && (ascii_letter_or_digit(c) || c == '.' || c == '_' || c == '-');
  }
  if (!ok) return AppError::invalid_input("session key must be 1 to 64 letters, digits, '.', '_' or '-'");
  // The prefix keeps session items apart from other settings: "a.b" is stored as
  // "cloud_session:a.b".
  return "cloud_session:" + key;
}
}  // namespace

void to_json(Json& j, const CloudClientConfig& c) { write_record(j, "url", c.url, "anon_key", c.anon_key); }

Result<CloudClientConfig> cloud_client_config() { return CloudClientConfig{config::kCloudApi, config::kCloudAnonKey}; }

Result<std::optional<std::string>> cloud_session_get(AppState& state, std::string key) {
  TCG_ASSIGN(std::string name, setting_key(key));
  // Declared outside the block so the value outlives the lock.
  std::optional<std::string> stored;
  {
    TCG_ASSIGN(auto db, state.db.lock());
    TCG_ASSIGN(stored, load_setting(*db, name));
  }
  // A clear value was not written here and is not taken for a session.
  if (!stored) return std::optional<std::string>{};
  return reveal_sealed_value(*stored);
}

Status cloud_session_set(AppState& state, std::string key, std::string value) {
  TCG_ASSIGN(std::string name, setting_key(key));
  if (value.size() > kMaxValue) return AppError::invalid_input("session value is too large");
  // A failure to seal returns here, leaving the stored row as it was.
  TCG_ASSIGN(std::string sealed, protect_value(value));
  TCG_ASSIGN(auto db, state.db.lock());
  return upsert_setting(*db, name, sealed);
}

Status cloud_session_remove(AppState& state, std::string key) {
  TCG_ASSIGN(std::string name, setting_key(key));
  TCG_ASSIGN(auto db, state.db.lock());
  return remove_setting(*db, name);
}

void register_cloud_session_commands(CommandTable& t) {
  t.sync("cloud_client_config", &cloud_client_config).stores_nothing();
  t.sync("cloud_session_get", &cloud_session_get, arg<std::string>("key")).stores_nothing();
  t.sync("cloud_session_set", &cloud_session_set, arg<std::string>("key"), arg<std::string>("value"));
  t.sync("cloud_session_remove", &cloud_session_remove, arg<std::string>("key"));
}

}  // namespace tcg
