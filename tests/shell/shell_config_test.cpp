// The shell's fixed rules: which shell operations the page may call and which addresses the link
// opener accepts.
#include <gtest/gtest.h>

#include "shell/shell_config.hpp"

namespace tcg::shell {
namespace {

TEST(PermissionTable, GrantsOnlyListedOperations) {
  struct Case {
    const char* op;
    bool granted;
  };
  const Case cases[] = {
      {"plugin:dialog|open", true},         {"plugin:dialog|save", true},
      {"plugin:opener|open_url", true},      {"plugin:opener|reveal_item_in_dir", true},
      {"plugin:process|exit", true},         {"plugin:process|restart", true},
      {"plugin:updater|check", true},        {"plugin:app|version", true},
      {"plugin:window|minimize", true},      {"plugin:window|start_dragging", true},
      {"plugin:window|set_title", false},    {"plugin:window|set_size", false},
      {"plugin:opener|open_path", false},    {"plugin:fs|read_file", false},
      {"plugin:dialog|open ", false},        {"plugin:Dialog|open", false},
      {"plugin:test|log", false},            {"get_deck", false},
  };
  for (const auto& c : cases) EXPECT_EQ(operation_granted(c.op), c.granted) << c.op;
  EXPECT_EQ(not_allowed_text("plugin:window|set_title"), "Command plugin:window|set_title not allowed by ACL");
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

TEST(ContentSecurityPolicy, HasTheEightDirectivesInOrder) {
  const std::string& p = base_content_security_policy();
  const char* directives[] = {"default-src 'self'", "img-src ",   "font-src 'self'", "style-src 'self' 'unsafe-inline'",
                              "script-src 'self' 'wasm-unsafe-eval' blob:", "worker-src 'self' blob:",
                              "media-src 'self' blob: mediastream:", "connect-src 'self' blob: "};
  size_t at = 0;
  for (const char* d : directives) {
    size_t found = p.find(d, at);
    ASSERT_NE(found, std::string::npos) << d;
    at = found + 1;
  }
  EXPECT_EQ(p.back() == ';', false);
  EXPECT_NE(p.find("tallowmere-asset:"), std::string::npos);
}

}  // namespace
}  // namespace tcg::shell
