// The shell's fixed configuration: the content security policy.
#include <gtest/gtest.h>

#include "core/config.hpp"
#include "shell/shell_config.hpp"

namespace tcg::shell {
namespace {

// The eight names are looked up in sequence, so a directive that is missing or out of place fails
// the test with its own text as the message.
TEST(ContentSecurityPolicy, HasTheEightDirectivesInOrder) {
  const std::string& p = base_content_security_policy();
  const char* directives[] = {"default-src 'self'",
                              "img-src ",
                              "font-src 'self'",
                              "style-src 'self' 'unsafe-inline'",
                              "script-src 'self' 'wasm-unsafe-eval'; ",
                              "worker-src 'self'; ",
                              "media-src 'self' blob: mediastream:",
                              "connect-src 'self' blob: "};
  size_t at = 0;
  for (const char* d : directives) {
    // The search starts one character after the start of the previous match, so a directive that
    // stands before its predecessor is not found.
    size_t found = p.find(d, at);
    ASSERT_NE(found, std::string::npos) << d;
    at = found + 1;
  }
  EXPECT_EQ(p.back() == ';', false);
  EXPECT_NE(p.find("tallowmere-asset:"), std::string::npos);
}

TEST(ContentSecurityPolicy, AllowsTheConfiguredCloudOriginOnly) {
  struct Case {
    const char* api;
    const char* sources;
  };
  // A usable address gives its origin twice, for HTTP and for WebSocket: https pairs with wss,
  // http with ws. The path is dropped and the port kept. Other input gives no source at all, so a
  // `;` in the address cannot begin a directive of its own.
  const Case cases[] = {
      {"https://proj.supabase.co", "https://proj.supabase.co wss://proj.supabase.co"},
      {"https://proj.supabase.co/", "https://proj.supabase.co wss://proj.supabase.co"},
      {"http://127.0.0.1:47811/cloud", "http://127.0.0.1:47811 ws://127.0.0.1:47811"},
      {"ftp://proj.example", ""},
      {"proj.supabase.co", ""},
      {"https://evil.example; script-src *", ""},
      {"https://", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud_connect_sources(c.api), c.sources) << c.api;

  const std::string& p = base_content_security_policy();
  // `connect-src` is the last of the directives checked above, so the text from there on holds its
  // sources and no other directive's.
  const std::string connect = p.substr(p.find("connect-src"));
  EXPECT_NE(connect.find(cloud_connect_sources(config::kCloudApi)), std::string::npos) << connect;
}

}  // namespace
}  // namespace tcg::shell
