/*
 * Stores settings as text rows and seals the protected ones with libsodium's secretbox. The row
 * functions neither seal nor open anything: a caller passes a value through stored_setting_value
 * before writing it and through revealed_setting_value after reading it. Sealing creates the key
 * file when there is none, while opening only reads it, so without the key a sealed value reads as
 * nothing.
 */
#include "core/settings.hpp"

#include <sodium.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/base64.hpp"
#include "core/paths.hpp"

namespace tcg {

namespace {
constexpr std::string_view kSealedPrefix = "sealed:v1:";

// Reads the 32-byte key, creating it (readable by the user only) when it does not exist yet.
Result<std::vector<uint8_t>> load_or_create_key(bool create) {
  auto path = secret_key_path();
  if (!path) return AppError::io("no configuration folder for the secret key");
  std::vector<uint8_t> key(crypto_secretbox_KEYBYTES);
  if (std::ifstream in(*path, std::ios::binary); in) {
    in.read(reinterpret_cast<char*>(key.data()), static_cast<std::streamsize>(key.size()));
    // A file of fewer than 32 bytes is reported, not replaced, because a new key could not open
    // the values sealed with the old one. Bytes after the 32nd are not looked at.
    if (in.gcount() == static_cast<std::streamsize>(key.size())) return key;
    return AppError::io("the secret key file is damaged: " + path->string());
  }
  if (!create) return AppError::io("no secret key");
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) return AppError::io(ec.message());
  ::chmod(path->parent_path().c_str(), 0700);
  randombytes_buf(key.data(), key.size());
  // Create exclusively with mode 0600 so the key is never readable by others, not even briefly.
  std::string tmp = path->string() + ".tmp";
  FILE* f = nullptr;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) f = ::fdopen(fd, "wb");
  if (!f) return AppError::io(std::strerror(errno));
  bool written = std::fwrite(key.data(), 1, key.size(), f) == key.size();
  // fclose stands first in the condition so that it runs after a short write too. It also flushes
  // the buffer, so its failure means the key may not have reached the file.
  written = (std::fclose(f) == 0) && written;
  if (!written) return AppError::io("could not write the secret key");
  // The rename puts the finished file in place in one step, so a reader of the final path does not
  // meet a half-written key.
  std::filesystem::rename(tmp, *path, ec);
  if (ec) return AppError::io(ec.message());
  return key;
}

bool sodium_ready() {
  // The static runs sodium_init once, even when several threads arrive together. A result of 1
  // means the library was already initialised and counts as ready.
  static const bool ready = sodium_init() >= 0;
  return ready;
}
}  // namespace

Status upsert_setting(db::Connection& conn, std::string_view key, std::string_view value) {
  TCG_ASSIGN(auto st, conn.cached("INSERT INTO app_settings (key, value) VALUES (?1, ?2) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
  st->bind(1, key).bind(2, value);
  return st->run();
}

Status remove_setting(db::Connection& conn, std::string_view key) {
  TCG_ASSIGN(auto st, conn.cached("DELETE FROM app_settings WHERE key = ?1"));
  st->bind(1, key);
  return st->run();
}

Result<std::optional<std::string>> load_setting(db::Connection& conn, std::string_view key) {
  TCG_ASSIGN(auto st, conn.cached("SELECT value FROM app_settings WHERE key = ?1"));
  st->bind(1, key);
  // The result of the step is looked at for errors only after the reset below, so a failed step
  // leaves the cached statement reset as well.
  auto row = st->step();
  std::optional<std::string> out;
  if (row.ok() && *row && st->column_type(0) == db::ValueType::Text) out = st->get_text(0);
  st->reset();  // a cached statement keeps no read snapshot open
  if (!row.ok()) return std::move(row).error();
  return out;
}

std::optional<std::string> read_setting(db::Connection& conn, std::string_view key) {
  return value_or_default(load_setting(conn, key), std::nullopt, "callers of read_setting have a default");
}

Result<std::map<std::string, std::string>> read_all_settings(db::Connection& conn) {
  TCG_ASSIGN(auto st, conn.prepare("SELECT key, value FROM app_settings"));
  std::map<std::string, std::string> out;
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(std::string key, row.read_text(0));
    TCG_ASSIGN(std::string value, row.read_text(1));
    out[std::move(key)] = std::move(value);
    return ok();
  }));
  return out;
}

bool is_protected_setting(std::string_view key) { return key == "turn_credential"; }

std::optional<std::filesystem::path> secret_key_path() {
  auto dir = user_config_dir();
  if (!dir) return std::nullopt;
  return *dir / "secret.key";
}

Result<std::string> protect_value(std::string_view clear) {
  if (!sodium_ready()) return AppError::io("the cryptography library did not start");
  TCG_ASSIGN(auto key, load_or_create_key(true));
  // The box holds the nonce (24 bytes), the authentication tag (16) and the ciphertext, which is
  // as long as the clear text: a 10-byte value takes 24 + 16 + 10 = 50 bytes before base64.
  std::vector<uint8_t> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
  uint8_t* nonce = box.data();
  // One key seals every value, so each call needs its own nonce. Sealing the same text twice
  // therefore gives different stored strings, which cannot be compared for equality.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const uint8_t*>(clear.data()),
                        clear.size(), nonce, key.data());
  sodium_memzero(key.data(), key.size());
  return std::string(kSealedPrefix) + base64_encode(box.data(), box.size());
}

std::optional<std::string> reveal_value(std::string_view stored) {
  // substr shortens its length to what is there, so a value shorter than the prefix just compares
  // unequal.
  if (stored.substr(0, kSealedPrefix.size()) != kSealedPrefix) return std::string(stored);
  if (!sodium_ready()) return std::nullopt;
  auto decoded = base64_decode(stored.substr(kSealedPrefix.size()));
  if (!decoded.ok()) return std::nullopt;
  std::vector<uint8_t>& box = *decoded;
  // Without this check the size computed for `clear` would wrap around on a short box. Exactly 40
  // bytes is valid: a sealed empty string.
  if (box.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  auto key = load_or_create_key(false);
  if (!key.ok()) return std::nullopt;
  std::string clear(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  const uint8_t* nonce = box.data();
  // The tag is verified before anything is decrypted, so a wrong key or a single changed byte
  // fails here instead of giving garbled text.
  int rc = crypto_secretbox_open_easy(reinterpret_cast<uint8_t*>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
                                      box.size() - crypto_secretbox_NONCEBYTES, nonce, key->data());
  sodium_memzero(key->data(), key->size());
  if (rc != 0) return std::nullopt;
  return clear;
}

std::optional<std::string> reveal_sealed_value(std::string_view stored) {
  // The prefix is tested here because reveal_value would hand clear text back unchanged.
  if (stored.substr(0, kSealedPrefix.size()) != kSealedPrefix) return std::nullopt;
  return reveal_value(stored);
}

Result<std::string> stored_setting_value(std::string_view key, std::string value) {
  if (is_protected_setting(key)) return protect_value(value);
  return value;
}

std::optional<std::string> revealed_setting_value(std::string_view key, std::optional<std::string> stored) {
  // Nothing comes back both for a missing row and for a protected value that cannot be opened; a
  // caller that must tell them apart checks `stored` first.
  if (stored && is_protected_setting(key)) return reveal_value(*stored);
  return stored;
}

}  // namespace tcg
