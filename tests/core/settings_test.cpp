/*
 * Checks the stored settings, the data and cache folders, and the commands that read and write the
 * user's files. Each test runs commands on its own TestApp and compares the answers with what is
 * in the database or on disk. Where a state cannot be reached through a command, the test writes
 * the row or file itself first. Database locks taken for this sit in their own block, so they are
 * released before the next command runs.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "db/sqlite.hpp"
#include "support/test_app.hpp"

namespace tcg {
namespace {

namespace fs = std::filesystem;
using test::TestApp;

// Replaces any earlier content and makes missing parent folders. Binary mode keeps line endings as
// given, and the temporary stream closes at the end of the statement, so the file is complete for
// the next command.
void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// Values are stored as text, so the flags are the strings "true" and "false", not booleans.
TEST(Settings, FreshDatabaseHasTheSeededSettings) {
  TestApp app;
  Json all = app.ok("get_all_settings");
  EXPECT_EQ(all["dark_mode"], "true");
  EXPECT_EQ(all["schema_initialized"], "true");
  EXPECT_EQ(all["auto_sync"], "false");
  EXPECT_EQ(all["active_game"], "mtg");
}

TEST(Settings, SetReplacesGetReadsAndMissingOrNullIsNull) {
  TestApp app;
  app.ok("set_setting", {{"key", "currency"}, {"value", "eur"}});
  app.ok("set_setting", {{"key", "currency"}, {"value", "tix"}});
  EXPECT_EQ(app.ok("get_setting", {{"key", "currency"}}), "tix");
  EXPECT_EQ(app.ok("get_all_settings")["currency"], "tix");
  EXPECT_TRUE(app.ok("get_setting", {{"key", "nothing_here"}}).is_null());
  {
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->exec("INSERT INTO app_settings (key, value) VALUES ('nulled', NULL)").ok());
  }
  // A row holding NULL and a row that does not exist give the same answer.
  EXPECT_TRUE(app.ok("get_setting", {{"key", "nulled"}}).is_null());
  // An unreadable row fails the whole listing instead of giving a partial object.
  EXPECT_EQ(app.fails("get_all_settings").rfind("database error: Invalid column type Null at index: 1", 0), 0u);
  EXPECT_EQ(app.fails("get_setting", {{"key", 5}}),
            "invalid args `key` for command `get_setting`: invalid type: integer `5`, expected a string");
}

TEST(Settings, TurnCredentialIsSealedAtRestAndStillReadable) {
  TestApp app;
  app.ok("set_setting", {{"key", "turn_credential"}, {"value", "hunter2"}});
  EXPECT_EQ(app.ok("get_setting", {{"key", "turn_credential"}}), "hunter2");
  // get_all_settings returns the stored text without unsealing it, which lets the test see what is
  // in the row.
  std::string stored = app.ok("get_all_settings")["turn_credential"];
  EXPECT_EQ(stored.find("hunter2"), std::string::npos);
  {
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    // A clear-text row written by an older version is still read as it is.
    ASSERT_TRUE((*db)->exec("UPDATE app_settings SET value = 'plain' WHERE key = 'turn_credential'").ok());
  }
  EXPECT_EQ(app.ok("get_setting", {{"key", "turn_credential"}}), "plain");
}

// A value that cannot be unsealed reads as null, not as an error and not as the sealed text.
TEST(Settings, SealedValueUnderAnotherUsersKeyReadsAsNothing) {
  TestApp app;
  app.ok("set_setting", {{"key", "turn_credential"}, {"value", "hunter2"}});
  test::TempDir other_user;
  // Declared after other_user so that it is destroyed first, before the folder it names is
  // removed.
  test::ScopedEnv env("XDG_CONFIG_HOME", other_user.path().c_str());
  EXPECT_TRUE(app.ok("get_setting", {{"key", "turn_credential"}}).is_null());
}

TEST(Paths, ReportsFoldersAndMovesTheCache) {
  TestApp app;
  Json paths = app.ok("get_paths");
  EXPECT_EQ(paths["data_dir"], app.data_dir().string());
  EXPECT_EQ(paths["cache_dir"], (app.data_dir() / "image_cache").string());
  EXPECT_EQ(paths["db_path"], (app.data_dir() / "tallowmere.db").string());

  // The cache is a folder the program makes inside the one picked.
  const fs::path picked = app.data_dir() / "a" / "b" / "cache";
  const fs::path moved = picked / "tallowmere-image-cache";
  // None of a, b and cache exist yet; the command creates the whole path.
  app.ok("set_cache_location", {{"path", picked.string()}});
  EXPECT_TRUE(fs::is_directory(moved));
  EXPECT_EQ(app.ok("get_paths")["cache_dir"], moved.string());
  // The setting holds the folder made inside the picked one, not the picked path itself.
  EXPECT_EQ(app.ok("get_setting", {{"key", "cache_dir"}}), moved.string());

  // A path naming an existing file changes nothing.
  write_file(app.data_dir() / "plain.txt", "x");
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(app.fails("set_cache_location", {{"path", (app.data_dir() / "plain.txt").string()}}).rfind("io error: ", 0),
            0u);
  EXPECT_EQ(app.ok("get_paths")["cache_dir"], moved.string());
  EXPECT_EQ(app.ok("get_setting", {{"key", "cache_dir"}}), moved.string());
}

TEST(ClearCache, RemovesImagesAndDownloadsButKeepsTheUsersFiles) {
  TestApp app;
  // No cache folder has been filled yet, which counts as 0 files and not as a failure.
  EXPECT_EQ(app.ok("clear_cache"), 0);
  fs::path cache = app.data_dir() / "image_cache";
  for (const char* f : {"small/a.jpg", "small/b.jpg", "small/deep/c.jpg", "normal/a.jpg", "normal/b.jpg"})
    write_file(cache / f, "img");
  write_file(app.data_dir() / "bulk" / "default-cards.json", "[]");
  write_file(cache / "mine.txt", "keep");
  // A link is removed itself; what it points to stays.
  write_file(app.data_dir() / "outside.txt", "keep");
  fs::create_symlink(app.data_dir() / "outside.txt", cache / "small" / "link.jpg");

  // Five images, the link and the bulk file make 7. Folders are not counted, nor is mine.txt,
  // which lies directly in the cache folder and stays.
  EXPECT_EQ(app.ok("clear_cache"), 7);
  EXPECT_FALSE(fs::exists(cache / "small"));
  EXPECT_FALSE(fs::exists(cache / "normal"));
  EXPECT_TRUE(fs::exists(cache / "mine.txt"));
  EXPECT_TRUE(fs::exists(app.data_dir() / "outside.txt"));
  // The bulk folder is emptied but kept, while small and normal are removed themselves.
  EXPECT_TRUE(fs::is_directory(app.data_dir() / "bulk"));
  EXPECT_TRUE(fs::is_empty(app.data_dir() / "bulk"));
}

TEST(Files, SaveBinaryDecodesStrictBase64) {
  TestApp app;
  fs::path out = app.data_dir() / "out.bin";
  // Longer than the 7 bytes written next, so leftover old bytes would show up in the comparison.
  write_file(out, "old content that is longer");
  app.ok("save_binary", {{"path", out.string()}, {"dataBase64", "aGk/Pz8+Pg=="}});
  std::ifstream in(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hi\?\?\?>>");

  struct Case {
    const char* text;
    bool ok;
  };
  // Empty text is valid. Refused are missing padding, spaces and line breaks, padding in the
  // middle, data after padding and the URL alphabet. "YR==" would give the same byte as "YQ==",
  // but its unused low bits are 0001 instead of zero.
  const Case cases[] = {{"", true},       {"YQ==", true},    {"YWI=", true},  {"YQ", false},       {"YR==", false},
                        {"Y Q==", false}, {"YQ==\n", false}, {"Y=Q=", false}, {"YWI=YQ==", false}, {"-_8=", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = app.call("save_binary", {{"path", out.string()}, {"dataBase64", c.text}});
    EXPECT_EQ(r.ok, c.ok) << r.value;
    if (!c.ok) {
      EXPECT_EQ(r.value.get<std::string>().rfind("invalid input: invalid image data: ", 0), 0u);
    }
  }
  // The parent folder is not created for the caller; a missing one is an io error.
  EXPECT_EQ(app.fails("save_binary", {{"path", (app.data_dir() / "missing" / "x").string()}, {"dataBase64", "YQ=="}})
                .rfind("io error: ", 0),
            0u);
}

TEST(Files, ReadTextFileLimitsSizeAndEncoding) {
  TestApp app;
  fs::path p = app.data_dir() / "list.txt";
  // The limit is 8 x 1024 x 1024 = 8,388,608 bytes, and a file of exactly that size is still read.
  write_file(p, std::string(8'388'608, 'a'));
  EXPECT_EQ(app.ok("read_text_file", {{"path", p.string()}}).get<std::string>().size(), 8'388'608u);
  write_file(p, std::string(8'388'609, 'a'));
  EXPECT_EQ(app.fails("read_text_file", {{"path", p.string()}}), "invalid input: that file is too large to import");
  // The byte order mark and the CRLF come back unchanged. The literal is split because the 4 would
  // otherwise be read as another digit of the escape \xBF.
  write_file(p,
             "\xEF\xBB\xBF"
             "4 Shock\r\n");
  EXPECT_EQ(app.ok("read_text_file", {{"path", p.string()}}),
            "\xEF\xBB\xBF"
            "4 Shock\r\n");
  // C3 starts a two-byte UTF-8 sequence, but 28 cannot continue it. The file is refused; the bad
  // byte is not replaced.
  write_file(p, "bad \xC3\x28 text");
  EXPECT_EQ(
      app.fails("read_text_file", {{"path", p.string()}}).rfind("invalid input: could not read that file as text: ", 0),
      0u);
  // A missing file is reported as invalid input here, not as the io error save_binary gives.
  EXPECT_EQ(app.fails("read_text_file", {{"path", (app.data_dir() / "none").string()}})
                .rfind("invalid input: could not read that file: ", 0),
            0u);
}

}  // namespace
}  // namespace tcg
