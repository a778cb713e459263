#pragma once
// The settings table `app_settings`: the one writer and the one reader (nothing else touches the table),
// and the protection of secret values at rest.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"

namespace tcg {

// Inserts or replaces one row. No transaction of its own: inside a caller's transaction the write
// belongs to it.
Status upsert_setting(db::Connection& conn, std::string_view key, std::string_view value);
// Deletes one row; a missing row is no error.
Status remove_setting(db::Connection& conn, std::string_view key);
// The stored text, or nothing when the row is missing or not text. Fails with Database when the table
// cannot be read.
Result<std::optional<std::string>> load_setting(db::Connection& conn, std::string_view key);
// load_setting with an unreadable table read as "not set": for callers that have a default.
std::optional<std::string> read_setting(db::Connection& conn, std::string_view key);
// Every row. A row whose key or value is not text fails the whole listing with Database.
Result<std::map<std::string, std::string>> read_all_settings(db::Connection& conn);

// Settings whose value is a user's secret (the TURN server password). They are stored sealed with a
// per-user key kept outside the data folder, so a copied database or backup does not carry them in the
// clear.
bool is_protected_setting(std::string_view key);
// Seals a value for storage. Fails with Io when the key file cannot be read or created.
Result<std::string> protect_value(std::string_view clear);
// Opens a stored value: a sealed one with this user's key, a legacy clear-text one as it is. A sealed
// value that cannot be opened (another user's key, damage) reads as nothing.
std::optional<std::string> reveal_value(std::string_view stored);
// Like reveal_value, but a value that was never sealed reads as nothing too.
std::optional<std::string> reveal_sealed_value(std::string_view stored);

// A value as it is stored: a protected setting's sealed, any other unchanged.
Result<std::string> stored_setting_value(std::string_view key, std::string value);
// A stored value as the user set it: a protected setting's opened (reveal_value), any other unchanged.
std::optional<std::string> revealed_setting_value(std::string_view key, std::optional<std::string> stored);

// Where the per-user key lives: the user's configuration folder joined with "secret.key".
std::optional<std::filesystem::path> secret_key_path();

}  // namespace tcg
