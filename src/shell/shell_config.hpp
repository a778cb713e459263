#pragma once
// The fixed configuration the shell runs with: identity, the main window, the content security
// policy, and the table of shell operations ("plugin:{part}|{command}") the page may call.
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

// Whether the permission table grants `operation` (a full "plugin:..." key) to the main window.
bool operation_granted(std::string_view operation);
// "Command {name} not allowed by ACL".
std::string not_allowed_text(std::string_view operation);

// The link opener's scope: http and https addresses with a host, mailto: and tel: addresses. The scheme
// is compared without regard to case; control characters and blanks are never accepted.
bool url_openable(std::string_view url);
// "Not allowed to open url {url}".
std::string url_refused_text(std::string_view url);

}  // namespace tcg::shell
