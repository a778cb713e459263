// The interface's cloud session store: sealed at rest, per data folder, and its keys checked.
#include <gtest/gtest.h>

#include "core/config.hpp"
#include "support/test_app.hpp"

namespace tcg {
namespace {

const std::string kSession =
    R"({"access_token":"eyJhbGciOi.access","refresh_token":"r3fr3sh-s3cr3t","user":{"id":"u1"}})";

// Reads the row as the settings table holds it, past the session store; a missing row gives an
// empty string.
std::string stored_row(test::TestApp& app, const std::string& key) {
  Json all = app.ok("get_all_settings");
  return all.contains(key) ? all[key].get<std::string>() : std::string();
}

TEST(CloudSession, IsSealedAtRestAndReadBackWhole) {
  test::TestApp app;
  EXPECT_TRUE(app.ok("cloud_session_get", {{"key", "tm-cloud-session"}}).is_null());
  app.ok("cloud_session_set", {{"key", "tm-cloud-session"}, {"value", kSession}});
  EXPECT_EQ(app.ok("cloud_session_get", {{"key", "tm-cloud-session"}}), kSession);
  const std::string row = stored_row(app, "cloud_session:tm-cloud-session");
  // Needed before the searches below, which would pass on an empty row without proving anything.
  ASSERT_FALSE(row.empty());
  // Both fragments occur in kSession, so finding either would mean that the value was stored
  // readable.
  EXPECT_EQ(row.find("r3fr3sh"), std::string::npos);
  EXPECT_EQ(row.find("access"), std::string::npos);
  // Another item under another key is kept apart.
  app.ok("cloud_session_set", {{"key", "tm-cloud-session-user"}, {"value", "{}"}});
  app.ok("cloud_session_remove", {{"key", "tm-cloud-session"}});
  EXPECT_TRUE(app.ok("cloud_session_get", {{"key", "tm-cloud-session"}}).is_null());
  EXPECT_EQ(app.ok("cloud_session_get", {{"key", "tm-cloud-session-user"}}), "{}");
  // Removing a key that was never set succeeds.
  app.ok("cloud_session_remove", {{"key", "never-set"}});
}

// In both cases the read succeeds with null instead of failing, so the caller sees no session
// rather than an error.
TEST(CloudSession, UnsealedOrForeignValuesReadAsSignedOut) {
  test::TestApp app;
  // A row in the clear was not written by the store: never taken for a session.
  app.ok("set_setting", {{"key", "cloud_session:tm-cloud-session"}, {"value", kSession}});
  EXPECT_TRUE(app.ok("cloud_session_get", {{"key", "tm-cloud-session"}}).is_null());
  // Overwrites the clear row with a sealed one, so the next null can only come from the changed
  // configuration folder.
  app.ok("cloud_session_set", {{"key", "tm-cloud-session"}, {"value", kSession}});
  test::TempDir other_user;
  // Points the configuration folder at an empty directory while the database stays the same: the
  // sealed row alone is not enough to read the session back.
  test::ScopedEnv env("XDG_CONFIG_HOME", other_user.path().c_str());
  EXPECT_TRUE(app.ok("cloud_session_get", {{"key", "tm-cloud-session"}}).is_null());
}

TEST(CloudSession, RefusesKeysOutsideItsAlphabet) {
  test::TestApp app;
  // One case for each kind of fault: empty, a space, a slash, a quote, and the colon that also
  // follows the prefix in the stored row's name.
  const char* bad[] = {"", "a b", "../x", "k'ey", "x:y"};
  for (const char* key : bad) {
    EXPECT_EQ(app.fails("cloud_session_set", {{"key", key}, {"value", "v"}}),
              "invalid input: session key must be 1 to 64 letters, digits, '.', '_' or '-'")
        << key;
  }
  // One character over the limit of 64; reading checks the key as writing does.
  EXPECT_NE(app.fails("cloud_session_get", {{"key", std::string(65, 'k')}}).find("session key"), std::string::npos);
}

// The command must return the values this build was configured with, unchanged.
TEST(CloudClientConfig, IsTheBuildsServiceAndKey) {
  test::TestApp app;
  Json c = app.ok("cloud_client_config");
  EXPECT_EQ(c["url"], config::kCloudApi);
  EXPECT_EQ(c["anon_key"], config::kCloudAnonKey);
}

}  // namespace
}  // namespace tcg
