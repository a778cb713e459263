/*
 * Builds minisign key and signature files in memory with libsodium and wraps the whole text in a
 * second layer of Base64. The constructor makes the key id and key pair that public_key() and
 * sign() share, so the files of one object belong together.
 */
#include "support/minisign_signer.hpp"

#include <sodium.h>

#include <cstdlib>
#include <vector>

#include "base/base64.hpp"

namespace tcg::test {

namespace {
std::string b64(const std::vector<uint8_t>& bytes) { return base64_encode(bytes.data(), bytes.size()); }
}  // namespace

MinisignSigner::MinisignSigner() {
  if (sodium_init() < 0) std::abort();
  randombytes_buf(key_id_.data(), key_id_.size());
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
}

MinisignSigner::~MinisignSigner() { sodium_memzero(secret_key_.data(), secret_key_.size()); }

// The key line holds 2 + 8 + 32 = 42 bytes, which gives 56 Base64 characters.
std::string MinisignSigner::public_key() const {
  std::vector<uint8_t> line = {'E', 'd'};
  line.insert(line.end(), key_id_.begin(), key_id_.end());
  line.insert(line.end(), public_key_.begin(), public_key_.end());
  return base64_encode("untrusted comment: minisign public key\n" + b64(line) + "\n");
}

std::string MinisignSigner::sign(std::string_view data, const Parts& parts) const {
  std::vector<uint8_t> message;
  // "ED" signs the 64-byte BLAKE2b hash of the data; other values sign the data itself.
  if (parts.algorithm == "ED") {
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(message.data(), message.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
  } else {
    message.assign(data.begin(), data.end());
  }
  std::array<uint8_t, 64> sig{};
  crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), secret_key_.data());

  std::vector<uint8_t> line(parts.algorithm.begin(), parts.algorithm.end());
  // Replacing the id changes just the label: the signature is still made with this object's secret
  // key.
  const auto& id = parts.key_id ? *parts.key_id : key_id_;
  line.insert(line.end(), id.begin(), id.end());
  line.insert(line.end(), sig.begin(), sig.end());

  // Covers the raw 64 signature bytes followed by the comment text, without its "trusted comment:
  // " label.
  std::vector<uint8_t> global_message(sig.begin(), sig.end());
  global_message.insert(global_message.end(), parts.trusted_comment.begin(), parts.trusted_comment.end());
  std::vector<uint8_t> global(64);
  crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), secret_key_.data());

  const std::string shown = parts.shown_comment ? parts.shown_comment : parts.trusted_comment;
  return base64_encode("untrusted comment: signature from minisign secret key\n" + b64(line) +
                       "\ntrusted comment: " + shown + "\n" + b64(global) + "\n");
}

}  // namespace tcg::test
