/*
 * Expands the main window's capability into a map from "plugin:part|operation" keys to grants, and
 * answers whether a caller may run an operation or open an address. resolve() runs once, on the
 * first call of permission_table(), and both checks read that same table, which does not change
 * afterwards. An operation without a grant is refused, so a new one must be listed in
 * kMainWindowCapability, or in a default set which that list takes in. The remaining functions
 * word the refusals.
 */
#include "shell/permissions.hpp"

#include <algorithm>
#include <initializer_list>

#include "base/text.hpp"
#include "shell/shell_config.hpp"

namespace tcg::shell {

namespace {

using Names = std::initializer_list<std::string_view>;

// Each part's default permission set, by operation name.
struct DefaultSet {
  std::string_view part;
  // An initializer_list only refers to its elements; these last for the whole run because the
  // tables stand at namespace scope.
  Names operations;
};
const DefaultSet kDefaultSets[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    // The read-only window queries and the internal maximize toggle.
    {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                "scale_factor",       "scene_identifier",   "theme",           "title"}},
    {"dialog", {"message", "save", "open"}},
    // The opener's default set also holds the address patterns below, which name no operation.
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"process", {"exit", "restart"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
};

// The main window's capability: a part's default set (no operations listed) or single permissions.
struct Entry {
  std::string_view part;
  Names operations;  // empty: the part's default set
};
// Entries add up, and a part may occur more than once: "window" takes its default set and, further
// down, four more operations. An operation reached twice, such as "open" of "dialog", gets two
// equal grants, which changes no answer.
const Entry kMainWindowCapability[] = {
    {"path", {}},
    {"event", {}},
    {"window", {}},
    {"webview", {}},
    {"app", {}},
    {"image", {}},
    {"resources", {}},
    {"menu", {}},
    {"tray", {}},
    {"window", {"close", "minimize", "start_dragging", "toggle_maximize"}},
    {"dialog", {}},
    {"dialog", {"open", "save"}},
    {"opener", {}},
    {"opener", {"open_url"}},
    {"process", {}},
    {"process", {"restart"}},
    {"updater", {}},
    // The program's own: a page reports that its first content is on screen.
    {"app", {"page_ready"}},
};

// Each pattern must end in one '*', which url_openable cuts off to get the prefix it compares.
const Names kOpenerUrls = {"mailto:*", "tel:*", "http://*", "https://*"};

PermissionTable resolve() {
  PermissionTable table;
  const Grant grant{true, {kWindowLabel}};
  auto add = [&](std::string_view part, std::string_view op) {
    // For "window" and "close" the key is "plugin:window|close".
    table.granted["plugin:" + std::string(part) + "|" + std::string(op)].push_back(grant);
  };
  for (const Entry& e : kMainWindowCapability) {
    if (e.operations.size() != 0) {
      for (auto op : e.operations) add(e.part, op);
      continue;
    }
    // A part that has no set of its name here would add nothing and give no error.
    for (const DefaultSet& set : kDefaultSets)
      if (set.part == e.part)
        for (auto op : set.operations) add(e.part, op);
  }
  table.opener_urls.assign(kOpenerUrls.begin(), kOpenerUrls.end());
  return table;
}

}  // namespace

const PermissionTable& permission_table() {
  static const PermissionTable table = resolve();
  return table;
}

bool operation_allowed(std::string_view operation, const Caller& caller) {
  const PermissionTable& t = permission_table();
  // A denial goes before any grant.
  if (std::find(t.denied.begin(), t.denied.end(), operation) != t.denied.end()) return false;
  // The map's std::less<> lets a string_view be looked up without making a string.
  auto it = t.granted.find(operation);
  if (it == t.granted.end()) return false;
  // One grant must fit on both counts, the page's origin and the window's label; two grants that
  // each fit on one do not combine.
  return std::any_of(it->second.begin(), it->second.end(), [&](const Grant& g) {
    return (caller.local || !g.local_only) &&
           std::find(g.windows.begin(), g.windows.end(), caller.window) != g.windows.end();
  });
}

std::string not_allowed_text(std::string_view operation) {
  return "Command " + std::string(operation) + " not allowed by ACL";
}

std::string not_supported_text(std::string_view operation) {
  return "Command " + std::string(operation) + " is not supported";
}

bool url_openable(std::string_view url) {
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  for (std::string_view pattern : permission_table().opener_urls) {
    const std::string_view scheme = pattern.substr(0, pattern.size() - 1);  // "https://*" -> "https://"
    if (!starts_with_ignoring_ascii_case(url, scheme)) continue;
    const std::string_view rest = url.substr(scheme.size());
    if (scheme.back() == '/') return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
    return !rest.empty();
  }
  return false;
}

std::string url_refused_text(std::string_view url) { return "Not allowed to open url " + std::string(url); }

}  // namespace tcg::shell
