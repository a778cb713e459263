// The shell's fixed configuration: the content security policy.
#include <gtest/gtest.h>

#include "shell/shell_config.hpp"

namespace tcg::shell {
namespace {

TEST(ContentSecurityPolicy, HasTheEightDirectivesInOrder) {
  const std::string& p = base_content_security_policy();
  const char* directives[] = {"default-src 'self'", "img-src ",   "font-src 'self'", "style-src 'self' 'unsafe-inline'",
                              "script-src 'self' 'wasm-unsafe-eval'; ", "worker-src 'self'; ",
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
