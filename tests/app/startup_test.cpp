#include <gtest/gtest.h>

#include <fstream>

#include "app/startup.hpp"
#include "app/startup_one_command.hpp"
#include "core/settings.hpp"
#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "support/test_app.hpp"

namespace tcg {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

struct StagingCase {
  const char* name;
  std::string env;     // value of the variable, relative to the temp folder when it is not blank
  bool staging;        // whether the variable's folder is used
  std::string folder;  // expected data folder below the temp folder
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

// A stored cache folder the program made is used (and made again when missing); any other stored folder
// (the user's own, set by an older version, a restored backup or set_setting) gives way to the program's
// folder inside it, or to the default folder when that cannot be made, and the setting follows.
TEST(Startup, UsesOnlyACacheFolderTheProgramMade) {
  struct Case {
    const char* name;
    std::string stored;    // below the temp folder
    std::string expected;  // below the temp folder; "" for the default folder in the data folder
  };
  const Case cases[] = {
      {"the program's folder, missing", "elsewhere/tallowmere-image-cache", "elsewhere/tallowmere-image-cache"},
      {"the user's own folder", "elsewhere/images", "elsewhere/images/tallowmere-image-cache"},
      {"the user's own folder, trailing slash", "pictures/", "pictures/tallowmere-image-cache"},
      {"a folder that cannot be made", "blocker/images", ""},
      {"the default folder", "data/image_cache", "data/image_cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::ofstream(tmp.path() / "blocker") << "a file, not a folder";
    fs::create_directories(tmp.path() / "pictures");
    std::ofstream(tmp.path() / "pictures" / "holiday.jpg") << "the user's own";
    {
      test::TestApp first;
      first.ok("set_setting", {{"key", "cache_dir"}, {"value", (tmp.path() / c.stored).string()}});
      fs::copy(first.data_dir(), tmp.path() / "data", fs::copy_options::recursive);
    }
    ScopedEnv env("TALLOWMERE_DATA_DIR", (tmp.path() / "data").c_str());
    testing::internal::CaptureStderr();
    auto core = setup_app();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(core.ok()) << core.error().display();
    const fs::path expected = c.expected.empty() ? tmp.path() / "data" / "image_cache" : tmp.path() / c.expected;
    EXPECT_EQ(core->state->cache_dir.lock().value()->lexically_normal(), expected.lexically_normal());
    EXPECT_TRUE(fs::is_directory(expected));
    auto db = *core->state->db.lock();
    EXPECT_EQ(fs::path(*read_setting(*db, "cache_dir")).lexically_normal(), expected.lexically_normal());
    EXPECT_TRUE(fs::exists(tmp.path() / "pictures" / "holiday.jpg"));
  }
}

// The window and the loopback face keep the catalogue's hot pages; a command run from the command line
// keeps SQLite's small default cache, on the same migrated database.
TEST(Startup, PageCacheOfEachKindOfStart) {
  const std::pair<Result<Core> (*)(), int64_t> starts[] = {{&setup_app, -1024 * db::kInterfaceCacheMiB},
                                                           {&setup_app_for_one_command, -2000}};
  for (const auto& [start, cache] : starts) {
    TempDir tmp;
    ScopedEnv env("TALLOWMERE_DATA_DIR", tmp.path().c_str());
    testing::internal::CaptureStderr();
    auto core = start();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(core.ok()) << core.error().display();
    auto db = core->state->db.lock();
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(*db::query_int(**db, "PRAGMA cache_size"), cache);
    EXPECT_EQ(*(**db).user_version(), db::kSchemaVersion);
  }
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
