#pragma once
// The permission table of shell operations: which "plugin:{part}|{command}" operations the page may
// call, written down as the main window's capability (each shell part's default permission set plus
// the extra permissions the window asks for) and resolved once into a table of grants. The core's own
// commands are not in it: they are never gated here. Read-only after start-up, from any thread.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tcg::shell {

// One permission to call one operation.
struct Grant {
  bool local_only = true;                 // only pages served from the embedded files
  std::vector<std::string_view> windows;  // window labels it applies to
};

// Who calls: the window's label, and whether its page is one of ours.
struct Caller {
  std::string_view window;
  bool local = true;
};

struct PermissionTable {
  std::map<std::string, std::vector<Grant>, std::less<>> granted;  // by operation key
  std::vector<std::string> denied;
  std::vector<std::string_view> opener_urls;  // the link opener's allowed address patterns
};

// The resolved table (built on first use).
const PermissionTable& permission_table();

// Whether the table lets `caller` run `operation` (a full "plugin:..." key).
bool operation_allowed(std::string_view operation, const Caller& caller);
// "Command {name} not allowed by ACL".
std::string not_allowed_text(std::string_view operation);
// The answer of an operation the table grants but this shell does not provide.
std::string not_supported_text(std::string_view operation);

// The link opener's scope ("mailto:*", "tel:*", "http://*", "https://*"): the scheme is compared
// without regard to case, web addresses need a host, and control characters and blanks are never
// accepted.
bool url_openable(std::string_view url);
// "Not allowed to open url {url}".
std::string url_refused_text(std::string_view url);

}  // namespace tcg::shell
