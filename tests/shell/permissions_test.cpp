// The permission table of shell operations: resolved from the main window's capability, consulted for
// every "plugin:" call through the bridge, and the link opener's address scope.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <numeric>

#include "shell/bridge.hpp"
#include "shell/permissions.hpp"

namespace tcg::shell {
namespace {

// Holds the permission table to exact counts and names, then tests the two decisions around it:
// whether a caller may run an operation, and whether an address may be opened. The last test sends
// calls through a Bridge with a recording shell and a one-command table. There a "plugin:" name
// has to pass the permission check before the shell sees it, while any other name goes to the
// command table. A change to the window's grants has to be matched by the numbers here.
TEST(PermissionTable, ResolvesToTheWindowsGrants) {
  const PermissionTable& t = permission_table();
  EXPECT_EQ(t.granted.size(), 108u);
  // The start value is a size_t so that the sum is one too; with a plain 0 it would be added up as
  // int. The totals fit the list below: 104 operations with one grant and four with two make 112.
  const size_t grants = std::accumulate(t.granted.begin(), t.granted.end(), size_t{0},
                                        [](size_t n, const auto& kv) { return n + kv.second.size(); });
  EXPECT_EQ(grants, 112u);
  std::vector<std::string> doubled;
  for (const auto& [key, list] : t.granted) {
    if (list.size() > 1) doubled.push_back(key);
    for (const Grant& g : list) {
      EXPECT_TRUE(g.local_only) << key;
      EXPECT_EQ(g.windows, std::vector<std::string_view>{"main"}) << key;
    }
  }
  // Compared in order, so this relies on the table giving its keys sorted.
  EXPECT_EQ(doubled, (std::vector<std::string>{"plugin:dialog|open", "plugin:dialog|save", "plugin:opener|open_url",
                                               "plugin:process|restart"}));
  // With nothing denied outright, an operation is refused because no grant covers it.
  EXPECT_TRUE(t.denied.empty());
  EXPECT_EQ(t.opener_urls, (std::vector<std::string_view>{"mailto:*", "tel:*", "http://*", "https://*"}));

  std::map<std::string, int> per_part;
  // "plugin:" is seven characters long. In "plugin:app|version" the bar is at 10, so three
  // characters from position 7 give "app". The counts below add up to the 108 operations above.
  for (const auto& [key, list] : t.granted) ++per_part[key.substr(7, key.find('|') - 7)];
  EXPECT_EQ(per_part, (std::map<std::string, int>{{"app", 9},
                                                  {"dialog", 3},
                                                  {"event", 4},
                                                  {"image", 5},
                                                  {"menu", 22},
                                                  {"opener", 2},
                                                  {"path", 8},
                                                  {"process", 2},
                                                  {"resources", 1},
                                                  {"tray", 12},
                                                  {"updater", 4},
                                                  {"webview", 4},
                                                  {"window", 32}}));
}

TEST(PermissionTable, AppliesOnlyToTheMainWindowsOwnPages) {
  struct Case {
    const char* op;
    Caller caller;
    bool allowed;
  };
  // Operation and window names must match exactly: a trailing space, "Dialog" or "Main" is enough
  // for a refusal. The caller's second value says whether the page is the program's own, and
  // without it even the main window gets nothing. get_deck is refused here because it has no
  // grant; the bridge does not ask this table about it.
  const Case cases[] = {
      {"plugin:dialog|open", {"main", true}, true},
      {"plugin:window|minimize", {"main", true}, true},
      {"plugin:window|close", {"main", true}, true},
      {"plugin:window|toggle_maximize", {"main", true}, true},
      {"plugin:window|start_dragging", {"main", true}, true},
      {"plugin:opener|reveal_item_in_dir", {"main", true}, true},
      {"plugin:process|exit", {"main", true}, true},
      {"plugin:updater|download_and_install", {"main", true}, true},
      {"plugin:window|set_title", {"main", true}, false},
      {"plugin:window|set_size", {"main", true}, false},
      {"plugin:opener|open_path", {"main", true}, false},
      {"plugin:fs|read_file", {"main", true}, false},
      {"plugin:dialog|open ", {"main", true}, false},
      {"plugin:Dialog|open", {"main", true}, false},
      {"plugin:test|log", {"main", true}, false},
      {"get_deck", {"main", true}, false},
      {"plugin:dialog|open", {"other", true}, false},
      {"plugin:dialog|open", {"main", false}, false},
      {"plugin:app|version", {"Main", true}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(operation_allowed(c.op, c.caller), c.allowed) << c.op << " from " << c.caller.window;
}

TEST(LinkOpener, AcceptsWebMailAndTelephoneOnly) {
  struct Case {
    const char* url;
    bool openable;
  };
  const Case cases[] = {
      {"https://scryfall.com/search?q=bolt", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:someone@example.com", true},
      {"tel:+441234567", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"http:///path", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n", false},
      {"mailto:", false},
      {"smb://server/share", false},
      {"/home/user/file.txt", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_openable(c.url), c.openable) << c.url;
  EXPECT_EQ(url_refused_text("file:///x"), "Not allowed to open url file:///x");
}

Result<std::string> echo(std::string text) { return text; }

// Built once and kept for the whole run, so the reference stays valid for as long as a bridge uses
// it.
const CommandTable& echo_table() {
  static const CommandTable t = [] {
    CommandTable t;
    t.sync("get_deck", &echo, arg<std::string>("text"));
    return t;
  }();
  return t;
}

// Granted and provided, granted but not provided, refused, unknown, and a core command that is never
// looked up in the table, all through the bridge as the page calls them.
TEST(PermissionTable, EnforcedByTheBridge) {
  // Declared before the bridge, which uses it, and so destroyed after it.
  TestShellOps ops;
  Bridge bridge(
      nullptr, nullptr, ops, nullptr, [](const std::string&, const Json&) {}, echo_table());
  struct Case {
    const char* name;
    Json args;
    bool ok;
    Json value;
  };
  // The bare "plugin:" has neither a part nor an operation after it and must still get an ordinary
  // refusal.
  const Case cases[] = {
      {"plugin:app|version", Json::object(), true, "0.7.2"},
      {"plugin:app|name", Json::object(), true, "Tallowmere TCG"},
      {"plugin:opener|open_url", {{"url", "https://example.com/"}}, true, nullptr},
      {"plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, false, "Not allowed to open url file:///etc/passwd"},
      {"plugin:menu|append", Json::object(), false, "Command plugin:menu|append is not supported"},
      {"plugin:opener|reveal_item_in_dir",
       {{"path", "/tmp"}},
       false,
       "Command plugin:opener|reveal_item_in_dir is not supported"},
      {"plugin:updater|install", Json::object(), false, "Command plugin:updater|install is not supported"},
      {"plugin:window|set_title", {{"value", "x"}}, false, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:fs|read_file", {{"path", "/etc/passwd"}}, false, "Command plugin:fs|read_file not allowed by ACL"},
      {"plugin:", Json::object(), false, "Command plugin: not allowed by ACL"},
      {"get_deck", {{"text", "through the dispatcher"}}, true, "through the dispatcher"},
  };
  for (const Case& c : cases) {
    std::mutex m;
    std::condition_variable cv;
    // A list and not a single value, so that a second answer to the same call would show as a size
    // of 2.
    std::vector<std::pair<bool, Json>> answers;
    bridge.invoke(c.name, c.args, [&](bool ok, Json value) {
      std::lock_guard lock(m);
      answers.emplace_back(ok, std::move(value));
      cv.notify_all();
    });
    std::unique_lock lock(m);
    // The answer may come from another thread. If none comes within 30 seconds the wait ends, and
    // the size check below fails with 0.
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return !answers.empty(); });
    ASSERT_EQ(answers.size(), 1u) << c.name;
    EXPECT_EQ(answers[0].first, c.ok) << c.name;
    EXPECT_EQ(answers[0].second, c.value) << c.name;
  }
  // Only the address inside the opener's scope reached the opener; nothing was shown or ended.
  const Json log = ops.log();
  // Of the two open_url rows only the https one is recorded; the file address was turned away
  // before the opener.
  EXPECT_EQ(log["opened"], Json::array({"https://example.com/"}));
  EXPECT_EQ(log["dialogs"], Json::array());
  EXPECT_EQ(log["exits"], 0);
}

}  // namespace
}  // namespace tcg::shell
