#include <gtest/gtest.h>

#include <fstream>

#include "app/startup.hpp"
#include "support/test_app.hpp"

namespace tcg {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

struct StagingCase {
  const char* name;
  std::string env;      // value of the variable, relative to the temp folder when it is not blank
  bool staging;         // whether the variable's folder is used
  std::string folder;   // expected data folder below the temp folder
};

TEST(Startup, ResolvesTheDataFolderFromTheEnvironment) {
  const StagingCase cases[] = {
      {"blank", "   ", false, "xdg/com.tallowmere.tcg"},
      {"empty", "", false, "xdg/com.tallowmere.tcg"},
      {"nested, missing parents", "a/b/c", true, "a/b/c"},
      {"trailing space kept", "data ", true, "data "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    ScopedEnv xdg("XDG_DATA_HOME", (tmp.path() / "xdg").c_str());
    std::string value = c.staging ? (tmp.path() / c.env).string() : c.env;
    ScopedEnv env("TALLOWMERE_DATA_DIR", value.c_str());
    testing::internal::CaptureStderr();
    auto core = setup_app();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(core.ok()) << core.error().display();
    EXPECT_EQ(core->state->data_dir, tmp.path() / c.folder);
    EXPECT_TRUE(fs::exists(tmp.path() / c.folder / "tallowmere.db"));
    EXPECT_TRUE(fs::is_directory(tmp.path() / c.folder / "image_cache"));
    EXPECT_EQ(err, c.staging ? "[tallowmere] STAGING data dir: " + value + "\n" : "");
  }
}

TEST(Startup, UsesAndCreatesTheStoredCacheFolder) {
  TempDir tmp;
  fs::path wanted = tmp.path() / "elsewhere" / "images";
  {
    test::TestApp first;
    first.ok("set_setting", {{"key", "cache_dir"}, {"value", wanted.string()}});
    fs::copy(first.data_dir(), tmp.path() / "data", fs::copy_options::recursive);
  }
  ScopedEnv env("TALLOWMERE_DATA_DIR", (tmp.path() / "data").c_str());
  testing::internal::CaptureStderr();
  auto core = setup_app();
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(core.ok()) << core.error().display();
  EXPECT_EQ(*core->state->cache_dir.lock().value(), wanted);
  EXPECT_TRUE(fs::is_directory(wanted));
}

TEST(Startup, FailsWithTheReportedTexts) {
  TempDir tmp;
  std::ofstream(tmp.path() / "tallowmere.db") << std::string(4096, 'x');
  ScopedEnv env("TALLOWMERE_DATA_DIR", tmp.path().c_str());
  testing::internal::CaptureStderr();
  auto core = setup_app();
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(core.ok());
  EXPECT_EQ(core.error().display(),
            "Failed to setup app: database init failed: database error: file is not a database");

  // A data folder that cannot be created: its parent is a file.
  ScopedEnv blocked("TALLOWMERE_DATA_DIR", (tmp.path() / "tallowmere.db" / "sub").c_str());
  auto again = setup_app();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().display().rfind("Failed to setup app: ", 0), 0u);

  ScopedEnv no_env("TALLOWMERE_DATA_DIR", nullptr);
  ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv no_home("HOME", nullptr);
  auto unresolved = setup_app();
  ASSERT_FALSE(unresolved.ok());
  EXPECT_EQ(unresolved.error().display(), "failed to resolve app data dir");
}

}  // namespace
}  // namespace tcg
