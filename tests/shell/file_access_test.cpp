// The page reaches a file only through the user's choice. Through the window's bridge (its messages)
// a command that reads or writes a named file takes only a path chosen in a dialog of this run, of the
// dialog kind its use needs, or one inside the program's own folders for reading; the command line
// takes any path. The image cache is a folder the program makes inside the picked one, and clearing it
// never touches the picked folder's own files. A member given twice in any argument of any command is refused.
#include <gtest/gtest.h>

#include <future>
#include <fstream>

#include "app/files.hpp"
#include "app/registry.hpp"
#include "shell/bridge.hpp"
#include "support/fixture_server.hpp"
#include "support/temp_db.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace tcg::shell {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

class PageFiles : public ::testing::Test {
 protected:
  // One message of the page, as the window hands it to the bridge.
  test::Reply page(const std::string& text) {
    std::promise<test::Reply> answer;
    auto future = answer.get_future();
    bridge_.invoke_message(text, [&answer](Json a) { answer.set_value({a["ok"].get<bool>(), a["value"]}); });
    return future.get();
  }
  test::Reply page(const std::string& cmd, const Json& args) { return page(Json{{"cmd", cmd}, {"args", args}}.dump()); }
  // The user picks `answer` in the next dialog the page opens.
  void pick(const Json& answer, const Json& options, bool save = false) {
    ASSERT_TRUE(page("plugin:test|set_dialog_answer", {{"answer", answer}}).ok);
    test::Reply chosen = page(save ? "plugin:dialog|save" : "plugin:dialog|open", {{"options", options}});
    ASSERT_TRUE(chosen.ok) << chosen.value;
    EXPECT_EQ(chosen.value, answer);
  }
  fs::path cache_dir() {
    auto lock = app_.state().cache_dir.lock();
    return **lock;
  }

  test::TestApp app_;
  test::TempDir user_;  // the user's own files
  TestShellOps ops_;
  Bridge bridge_{&app_.state(), &app_.net(), ops_, &ops_, [](const std::string&, const Json&) {}};
};

TEST_F(PageFiles, EveryFileArgumentIsRefusedUnlessChosen) {
  const fs::path secret = user_.path() / "secret.txt";
  write(secret, "private");
  // Every command of the table that names a file, with a path nobody chose: refused, naming the
  // argument and the command, before anything runs.
  int file_commands = 0;
  for (const std::string& name : command_table().names()) {
    const auto files = command_table().file_args(name);
    if (files.empty()) continue;
    ++file_commands;
    Json args = {{"deckId", 1}, {"dataBase64", "YQ=="}, {"format", nullptr}};
    for (const auto& [key, use] : files) args[key] = secret.string();
    test::Reply r = page(name, args);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_NE(r.value.get<std::string>().find("for command `" + name + "`: " + secret.string() + " was not chosen in"),
              std::string::npos)
        << r.value;
  }
  EXPECT_GE(file_commands, 9);
  EXPECT_EQ(test::read_file(secret), "private");

  const struct {
    std::string cmd;
    Json args;
    std::string text;
  } refused[] = {
      {"read_text_file",
       {{"path", "/etc/passwd"}},
       "invalid args `path` for command `read_text_file`: /etc/passwd was not chosen in an open dialog of this run"},
      {"save_binary",
       {{"path", secret.string()}, {"dataBase64", "YQ=="}},
       "invalid args `path` for command `save_binary`: " + secret.string() +
           " was not chosen in a save dialog of this run"},
      {"set_cache_location",
       {{"path", "/"}},
       "invalid args `path` for command `set_cache_location`: / was not chosen in a folder dialog of this run"},
      {"import_collection_csv",
       {{"path", "relative.csv"}},
       "invalid args `path` for command `import_collection_csv`: relative.csv was not chosen in an open dialog of "
       "this run"},
  };
  for (const auto& c : refused) {
    test::Reply r = page(c.cmd, c.args);
    EXPECT_FALSE(r.ok) << c.cmd;
    EXPECT_EQ(r.value, c.text);
  }
  EXPECT_EQ(test::read_file(secret), "private");
  EXPECT_EQ(cache_dir(), app_.data_dir() / "image_cache");
}

TEST_F(PageFiles, DialogChoicesGrantTheirUseAndTheCommandLineTakesAnyPath) {
  const fs::path list = user_.path() / "list.txt";
  write(list, "4 Shock\n");
  const fs::path picture = user_.path() / "deck.png";

  // An open dialog grants reading that file (also written with a doubled separator), not writing it.
  pick(list.string(), {{"multiple", false}});
  EXPECT_EQ(page("read_text_file", {{"path", list.string()}}).value, "4 Shock\n");
  EXPECT_EQ(page("read_text_file", {{"path", user_.path().string() + "//list.txt"}}).value, "4 Shock\n");
  EXPECT_FALSE(page("save_binary", {{"path", list.string()}, {"dataBase64", "YQ=="}}).ok);
  EXPECT_FALSE(page("read_text_file", {{"path", (user_.path() / "other.txt").string()}}).ok);

  // A save dialog grants writing the chosen file.
  pick(picture.string(), {{"defaultPath", "deck.png"}}, true);
  test::Reply saved = page("save_binary", {{"path", picture.string()}, {"dataBase64", "YQ=="}});
  ASSERT_TRUE(saved.ok) << saved.value;
  EXPECT_EQ(test::read_file(picture), "a");

  // A file inside the program's own folders may be read.
  write(app_.data_dir() / "notes.txt", "own");
  EXPECT_EQ(page("read_text_file", {{"path", (app_.data_dir() / "notes.txt").string()}}).value, "own");

  // A folder dialog grants that folder as the place of the image cache: the program's own folder in it.
  pick(user_.path().string(), {{"directory", true}});
  test::Reply moved = page("set_cache_location", {{"path", user_.path().string()}});
  ASSERT_TRUE(moved.ok) << moved.value;
  EXPECT_EQ(cache_dir(), user_.path() / kImageCacheFolderName);
  EXPECT_TRUE(fs::is_directory(user_.path() / kImageCacheFolderName));

  // The user's own command line names any file.
  const fs::path anywhere = user_.path() / "cli.bin";
  std::promise<test::Reply> answer;
  bridge_.invoke(
      "save_binary", {{"path", anywhere.string()}, {"dataBase64", "YWI="}},
      [&](bool ok, Json v) {
        answer.set_value({ok, std::move(v)});
      },
      Origin::command_line);
  test::Reply cli = answer.get_future().get();
  ASSERT_TRUE(cli.ok) << cli.value;
  EXPECT_EQ(test::read_file(anywhere), "ab");
}

TEST(CacheFolder, ClearingLeavesTheUsersFolderAlone) {
  test::TestApp app;
  test::TempDir user;
  // The user's folder already has "small" and "normal" folders of their own.
  write(user.path() / "small" / "holiday.jpg", "mine");
  write(user.path() / "normal" / "a.jpg", "mine");
  ASSERT_TRUE(app.call("set_cache_location", {{"path", user.path().string()}}).ok);
  const fs::path cache = user.path() / kImageCacheFolderName;
  write(cache / "small" / "abc-1.jpg", "image");
  write(cache / "normal" / "lorcana%3A1.jpg", "image");
  write(cache / "mine.txt", "mine");
  EXPECT_EQ(app.ok("clear_cache"), 2);
  EXPECT_FALSE(fs::exists(cache / "small"));
  EXPECT_FALSE(fs::exists(cache / "normal"));
  for (const fs::path& kept :
       {user.path() / "small" / "holiday.jpg", user.path() / "normal" / "a.jpg", cache / "mine.txt"})
    EXPECT_EQ(test::read_file(kept), "mine") << kept;

  // A cache folder an older version took as it was (the user's own folder) is not emptied.
  {
    auto lock = app.state().cache_dir.lock();
    **lock = user.path();
  }
  EXPECT_EQ(app.ok("clear_cache"), 0);
  EXPECT_EQ(test::read_file(user.path() / "small" / "holiday.jpg"), "mine");
}

// Each argument of each command, given with a member named twice (or given twice itself), is refused
// naming the argument, the command and the member, before anything is read or stored.
TEST_F(PageFiles, AMemberGivenTwiceIsRefusedByEveryCommand) {
  // Every row of every table (the virtual tables' own storage included).
  auto stored_rows = [&] {
    auto db = app_.state().db.lock();
    const auto names = test::rows(**db,
                                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                  "AND sql NOT LIKE 'CREATE VIRTUAL%'");
    int64_t rows = 0;
    for (const auto& n : names) {
      auto count = db::query_int(**db, "SELECT COUNT(*) FROM \"" + n + "\"");
      if (count.ok()) rows += *count;
    }
    return rows;
  };
  const int64_t before = stored_rows();
  int checked = 0;
  for (const std::string& name : command_table().names()) {
    for (const std::string& key : command_table().arg_keys(name)) {
      const std::string text = R"({"cmd":")" + name + R"(","args":{")" + key + R"(":{"name":"a","name":"b"}}})";
      test::Reply r = page(text);
      EXPECT_FALSE(r.ok) << name << " " << key;
      EXPECT_EQ(r.value, "invalid args `" + key + "` for command `" + name + "`: duplicate field `name`") << text;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);

  // Whole valid records with one member doubled, and an argument given twice.
  const char* records[] = {
      R"({"cmd":"create_deck","args":{"deck":{"name":"A","name":"B","format":"commander"}}})",
      R"({"cmd":"log_game","args":{"game":{"deck_id":1,"deck_id":2,"result":"win","pod_size":4}}})",
      R"({"cmd":"search_cards","args":{"query":{"text":"a","text":"b"}}})",
      R"({"cmd":"add_wishlist_item","args":{"item":{"scryfall_id":"x","quantity":1,"quantity":5}}})",
      R"({"cmd":"replace_deck_cards","args":{"deckId":1,"cards":[{"scryfall_id":"x","scryfall_id":"y"}]}})",
      R"({"cmd":"set_setting","args":{"key":"currency","value":"eur","value":"usd"}})",
  };
  for (const char* text : records) {
    test::Reply r = page(text);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_NE(r.value.get<std::string>().find(": duplicate field `"), std::string::npos) << r.value;
  }
  EXPECT_EQ(stored_rows(), before);
  EXPECT_TRUE(page(R"({"cmd":"get_setting","args":{"key":"currency"}})").value.is_null());
}

}  // namespace
}  // namespace tcg::shell
