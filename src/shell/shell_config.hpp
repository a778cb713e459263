#pragma once
// The fixed configuration the shell runs with: identity, the main window and the content security
// policy (the permission table of shell operations is in permissions.hpp).
// Built once at start-up; read-only afterwards, from any thread.
#include <string>
#include <string_view>

namespace tcg::shell {

inline constexpr const char* kVersion = TALLOWMERE_VERSION;
inline constexpr const char* kWindowLabel = "main";
inline constexpr int kWindowWidth = 1440;
inline constexpr int kWindowHeight = 900;
inline constexpr int kWindowMinWidth = 900;
inline constexpr int kWindowMinHeight = 640;

// The page's origin in the window and the scheme of local files shown through the asset protocol.
inline constexpr const char* kAppScheme = "tallowmere";
inline constexpr const char* kAppOrigin = "tallowmere://app";
inline constexpr const char* kAssetScheme = "tallowmere-asset";

// The configured policy, before the served page's script hashes are added to "script-src".
const std::string& base_content_security_policy();

// The connect-src sources that let the page reach the cloud service at `api` and no other host: its
// origin over https and wss (http and ws for a loopback test service). Empty for an address that is
// not http(s) or whose host could break the policy's syntax.
std::string cloud_connect_sources(std::string_view api);

}  // namespace tcg::shell
