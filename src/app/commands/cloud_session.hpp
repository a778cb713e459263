#pragma once
// The cloud client of the interface: the build's service address and anonymous key, and the keeping of
// its sign-in session. The session (its refresh token is a long-lived secret) is stored in this data
// folder's settings sealed with the per-user key, like the TURN credential, so the web view's storage,
// a copied database or a backup never carries it in the clear.
#include <optional>
#include <string>

#include "dispatch/command_table.hpp"

namespace tcg {

struct CloudClientConfig {
  std::string url;
  std::string anon_key;
};
void to_json(Json& j, const CloudClientConfig& c);

Result<CloudClientConfig> cloud_client_config();
// An item of the session store by its key (letters, digits, ".", "_" and "-", at most 64): the opened
// value, or null when there is none or it cannot be opened with this user's key.
Result<std::optional<std::string>> cloud_session_get(AppState& state, std::string key);
Status cloud_session_set(AppState& state, std::string key, std::string value);
Status cloud_session_remove(AppState& state, std::string key);

void register_cloud_session_commands(CommandTable& table);

}  // namespace tcg
