// The built-in relay address is a build setting: the same answer whatever the stored relay and
// whatever the call carries.
#include <gtest/gtest.h>

#include "core/config.hpp"
#include "support/test_app.hpp"

namespace tcg {
namespace {

TEST(NetplayDefaultRelay, IgnoresTheStoredRelayAndTheCallsKeys) {
  test::TestApp app;
  const Json builtin = app.ok("netplay_default_relay");
  EXPECT_EQ(builtin, config::kDefaultRelay);
  const std::string text = builtin.get<std::string>();
  EXPECT_EQ(text.rfind("wss://", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 6), "/relay");

  app.ok("set_setting", {{"key", "relay_url"}, {"value", "wss://my-own.example/relay"}});
  EXPECT_EQ(app.ok("netplay_default_relay"), builtin);
  EXPECT_EQ(app.ok("netplay_default_relay", {{"relay_url", "x"}, {"limit", 3}}), builtin);
}

}  // namespace
}  // namespace tcg
