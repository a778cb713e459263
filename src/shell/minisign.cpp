/*
 * Decodes a minisign public key and signature into fixed-size byte arrays, hashes the package with
 * BLAKE2b-512 and checks two Ed25519 signatures with libsodium. The parsers settle lengths and
 * algorithm marks first, so verify_minisign works on whole arrays and needs no shape checks of its
 * own. A caller parses both texts, hashes the package from memory or from its file, then passes
 * the three results to verify_minisign. Hashing and verifying start the library on first need.
 */
#include "shell/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "base/base64.hpp"

namespace tcg::shell {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The closing space belongs to the prefix: what follows it is stored and later checked as signed
// bytes.
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Splits at line feeds, dropping a carriage return before each and a final empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b", while
  // "a\n\n" gives "a" and an empty line.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

Result<std::string> decode_text(std::string_view base64, const char* what) {
  auto bytes = base64_decode(base64);
  if (!bytes.ok()) return AppError::message(std::string(what) + " is not valid Base64");
  return std::string(bytes->begin(), bytes->end());
}

Result<std::vector<uint8_t>> decode_line(std::string_view line, size_t size, const char* what) {
  auto bytes = base64_decode(line);
  if (!bytes.ok() || bytes->size() != size)
    return AppError::message(std::string(what) + " is not a minisign " + (size == 42 ? "public key" : "signature"));
  return std::move(bytes).value();
}

}  // namespace

Result<MinisignKey> parse_minisign_key(std::string_view base64_file) {
  const char* what = "the update key";
  // A bare key line passes this step too, being Base64 itself; its decoded bytes begin with the
  // algorithm mark and not with the comment, so the test below takes the other branch.
  TCG_ASSIGN(std::string text, decode_text(base64_file, what));
  auto lines = lines_of(text);
  std::string_view key_line;
  if (lines.size() == 2 && lines[0].substr(0, kUntrusted.size()) == kUntrusted) key_line = lines[1];
  else key_line = base64_file;  // a bare key line: its own Base64 text
  TCG_ASSIGN(auto bytes, decode_line(key_line, 42, what));
  if (bytes[0] != 'E' || bytes[1] != 'd') return AppError::message("the update key is not an Ed25519 minisign key");
  MinisignKey key;
  std::memcpy(key.key_id.data(), bytes.data() + 2, 8);
  std::memcpy(key.public_key.data(), bytes.data() + 10, 32);
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view base64_file) {
  const char* what = "the update signature";
  TCG_ASSIGN(std::string text, decode_text(base64_file, what));
  auto lines = lines_of(text);
  if (lines.size() != 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted)
    return AppError::message("the update signature is not a minisign signature");
  TCG_ASSIGN(auto sig, decode_line(lines[1], 74, what));
  // With "ED" the signature covers the file's hash, which is all verify_minisign is given; "Ed"
  // signs the file's own bytes.
  if (sig[0] != 'E' || sig[1] != 'D')
    return AppError::message("the update signature does not use the prehashed Ed25519 algorithm");
  TCG_ASSIGN(auto global, decode_line(lines[3], 64, what));
  MinisignSignature out;
  // Of the 74 bytes, 0-1 are the algorithm, 2-9 the key id and 10-73 the signature.
  std::memcpy(out.key_id.data(), sig.data() + 2, 8);
  std::memcpy(out.signature.data(), sig.data() + 10, 64);
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(out.global_signature.data(), global.data(), 64);
  return out;
}

Blake2b512 blake2b512(std::string_view bytes) {
  Blake2b512 out{};
  if (!sodium_ready()) std::abort();  // no cryptography library: nothing can be checked
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                     nullptr, 0);
  return out;
}

Result<Blake2b512> blake2b512_file(const std::filesystem::path& path) {
  if (!sodium_ready()) return AppError::io("the cryptography library did not start");
  std::ifstream in(path, std::ios::binary);
  if (!in) return AppError::io("cannot read " + path.string());
  crypto_generichash_state state;
  // The output length goes into BLAKE2b's starting state, so it must equal the 64 bytes asked of
  // crypto_generichash_final.
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last, short read sets the fail state but still delivers bytes: a file of 100000 bytes
    // arrives as 65536 and then 34464.
    if (in.gcount() > 0)
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(in.gcount()));
  }
  // The end of the file sets only eof and fail, a read error sets bad. Without this test a partly
  // read file would give the hash of its beginning.
  if (in.bad()) return AppError::io("cannot read " + path.string());
  Blake2b512 out{};
  crypto_generichash_final(&state, out.data(), out.size());
  return out;
}

Status verify_minisign(const MinisignKey& key, const MinisignSignature& sig, const Blake2b512& hash) {
  if (!sodium_ready()) return AppError::io("the cryptography library did not start");
  if (sig.key_id != key.key_id) return AppError::message("the update was signed with another key");
  if (crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.public_key.data()) != 0)
    return AppError::message("the update package does not match its signature");
  // The global signature is over the 64 signature bytes followed directly by the comment text, so
  // the order matters and nothing may stand between them.
  std::string global(sig.signature.begin(), sig.signature.end());
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.public_key.data()) != 0)
    return AppError::message("the update signature's trusted comment was altered");
  return ok();
}

}  // namespace tcg::shell
