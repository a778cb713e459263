#include "shell/shell_config.hpp"

namespace tcg::shell {

namespace {

std::string build_policy() {
  const std::string cloud = TALLOWMERE_CLOUD_HOST;
  const std::string directives[] = {
      "default-src 'self'",
      "img-src 'self' " TALLOWMERE_IMAGE_HOSTS " data: blob: tallowmere-asset: tallowmere-asset://localhost",
      "font-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      // The text-recognition worker and its WebAssembly come from the embedded files only, never
      // from a generated blob address.
      "script-src 'self' 'wasm-unsafe-eval'",
      "worker-src 'self'",
      "media-src 'self' blob: mediastream:",
      "connect-src 'self' blob: " TALLOWMERE_SCRYFALL_HOSTS + (cloud.empty() ? std::string() : " https://" + cloud + " wss://" + cloud),
  };
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d;
  }
  return out;
}

}  // namespace

const std::string& base_content_security_policy() {
  static const std::string policy = build_policy();
  return policy;
}

}  // namespace tcg::shell
