/*
 * Builds the page's content security policy once, as one string of directives joined by "; ". The
 * cloud service's address is first reduced to its origin by cloud_connect_sources, and the result
 * is added to connect-src; when that is empty, no cloud source is added.
 */
#include "shell/shell_config.hpp"

#include "core/config.hpp"

namespace tcg::shell {

std::string cloud_connect_sources(std::string_view api) {
  const auto scheme_end = api.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const std::string_view scheme = api.substr(0, scheme_end);
  if (scheme != "https" && scheme != "http") return {};
  std::string_view rest = api.substr(scheme_end + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // A blank would end the source and a ";" the directive, and the rest of the address would then
  // be read as policy text of its own.
  if (authority.empty() || authority.find_first_of(" ;,'\"") != std::string_view::npos) return {};
  const std::string host(authority);
  return scheme == "https" ? "https://" + host + " wss://" + host : "http://" + host + " ws://" + host;
}

namespace {

std::string build_policy() {
  const std::string cloud = cloud_connect_sources(config::kCloudApi);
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
      "connect-src 'self' blob: " TALLOWMERE_SCRYFALL_HOSTS + (cloud.empty() ? "" : " " + cloud),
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
