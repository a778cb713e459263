// The bridge's threading contract: synchronous commands one at a time, in arrival order, on one
// command thread that is not the caller's; asynchronous commands on the pool beside them; shell
// operations never reach the dispatcher; nothing is answered twice or after stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "base/text.hpp"
#include "db/connection.hpp"
#include "dispatch/command_table.hpp"
#include "shell/bridge.hpp"
#include "support/temp_dir.hpp"

namespace tcg::shell {
namespace {

struct Probe {
  std::mutex mutex;
  std::condition_variable released_cv;
  bool released = false;
  std::vector<int64_t> order;
  std::set<std::thread::id> sync_threads;
  std::thread::id async_thread;
  int running = 0;
  int most_running = 0;
} probe;

Result<int64_t> record(AppHandle&, int64_t n) {
  {
    std::lock_guard lock(probe.mutex);
    probe.most_running = std::max(probe.most_running, ++probe.running);
    probe.order.push_back(n);
    probe.sync_threads.insert(std::this_thread::get_id());
  }
  std::this_thread::yield();  // gives an overlapping command the chance to show itself
  std::lock_guard lock(probe.mutex);
  --probe.running;
  return n;
}

Result<void> release(AppHandle& app) {
  app.emit("test://released", Json{{"at", "release"}});
  std::lock_guard lock(probe.mutex);
  probe.released = true;
  probe.released_cv.notify_all();
  return {};
}

// Waits for `release`, which comes later on the command thread: this only ends when asynchronous work
// does not hold the command thread.
Result<std::string> wait_for_release(AppHandle&) {
  std::unique_lock lock(probe.mutex);
  probe.async_thread = std::this_thread::get_id();
  if (!probe.released_cv.wait_for(lock, std::chrono::seconds(60), [] { return probe.released; }))
    return AppError::message("never released");
  return std::string("released");
}

const CommandTable& probe_table() {
  static const CommandTable t = [] {
    CommandTable t;
    t.sync("record", &record, arg<int64_t>("n"));
    t.sync("release", &release);
    t.async("wait_for_release", &wait_for_release);
    return t;
  }();
  return t;
}

struct Answer {
  bool ok;
  Json value;
  std::thread::id thread;
};

class Collector {
 public:
  Reply reply(int slot) {
    return [this, slot](bool ok, Json value) {
      std::lock_guard lock(mutex_);
      answers_[slot].push_back(Answer{ok, std::move(value), std::this_thread::get_id()});
      cv_.notify_all();
    };
  }
  std::vector<Answer> wait(int slot) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(60), [&] { return !answers_[slot].empty(); });
    return answers_[slot];
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<int, std::vector<Answer>> answers_;
};

TEST(Bridge, SyncInOrderOnOneThreadAsyncOnThePool) {
  TestShellOps ops;
  std::mutex events_mutex;
  std::vector<std::string> events;
  Bridge bridge(
      nullptr, nullptr, ops, nullptr,
      [&](const std::string& e, const Json& p) {
        std::lock_guard lock(events_mutex);
        events.push_back(e + " " + p.dump());
      },
      probe_table());

  Collector c;
  bridge.invoke("wait_for_release", Json::object(), c.reply(-1));
  constexpr int kCalls = 40;
  for (int i = 0; i < kCalls; ++i) bridge.invoke("record", Json{{"n", i}}, c.reply(i));
  bridge.invoke("release", Json::object(), c.reply(-2));

  auto async = c.wait(-1);
  ASSERT_EQ(async.size(), 1u);
  EXPECT_TRUE(async[0].ok) << async[0].value;
  EXPECT_EQ(async[0].value, "released");
  for (int i = 0; i < kCalls; ++i) {
    auto a = c.wait(i);
    ASSERT_EQ(a.size(), 1u) << i;
    EXPECT_EQ(a[0].value, i);
  }
  ASSERT_EQ(c.wait(-2).size(), 1u);

  std::lock_guard lock(probe.mutex);
  std::vector<int64_t> expected(kCalls);
  for (int i = 0; i < kCalls; ++i) expected[i] = i;
  EXPECT_EQ(probe.order, expected);
  EXPECT_EQ(probe.most_running, 1);
  ASSERT_EQ(probe.sync_threads.size(), 1u);
  const auto command_thread = *probe.sync_threads.begin();
  EXPECT_NE(command_thread, std::this_thread::get_id());
  EXPECT_NE(probe.async_thread, command_thread);
  std::lock_guard elock(events_mutex);
  EXPECT_EQ(events, std::vector<std::string>{R"(test://released {"at":"release"})"});
}

TEST(Bridge, RoutesNamesAndRefusesAfterStop) {
  TestShellOps ops;
  std::atomic<int> events{0};
  Bridge bridge(
      nullptr, nullptr, ops, nullptr, [&](const std::string&, const Json&) { ++events; }, probe_table());
  Collector c;
  struct Case {
    std::string name;
    bool ok;
    Json value;
    Json args = Json::object();
  };
  const std::string bad_page = "invalid args `page` for command `page_ready`: a page name";
  const Case cases[] = {
      {"Record", false, "Command Record not found"},
      {"record", false, "invalid args `n` for command `record`: command record missing required key n"},
      {"plugin:test|log", false, "Command plugin:test|log not allowed by ACL"},  // no test shell here
      {"plugin:app|version", true, "0.7.2"},
      {"plugin:opener|open_url", false,
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"plugin:app|page_ready", true, nullptr, {{"page", "cards"}}},
      {"plugin:app|page_ready", false, bad_page},
      {"plugin:app|page_ready", false, bad_page, {{"page", "Cards\nPage ready: forged"}}},
      {"plugin:app|page_ready", false, bad_page, {{"page", std::string(33, 'a')}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    bridge.invoke(cases[i].name, cases[i].args, c.reply(static_cast<int>(i)));
    auto a = c.wait(static_cast<int>(i));
    ASSERT_EQ(a.size(), 1u) << cases[i].name;
    EXPECT_EQ(a[0].ok, cases[i].ok) << cases[i].name;
    EXPECT_EQ(a[0].value, cases[i].value) << cases[i].name;
  }
  // Links went nowhere: the opener was asked only for addresses that passed its scope.
  EXPECT_EQ(ops.log()["opened"], Json::array());

  bridge.stop();
  bridge.invoke("record", Json{{"n", 1}}, c.reply(100));
  auto late = c.wait(100);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_FALSE(late[0].ok);
  bridge.emit("test://late", nullptr);
  EXPECT_EQ(events.load(), 0);
}

}  // namespace
}  // namespace tcg::shell

namespace tcg::shell {
namespace {

// The read lanes: bodies registered as reads (under names of the real reads), and a write that stays on
// the command thread.
struct ReadProbe {
  std::mutex mutex;
  std::condition_variable cv;
  bool slow_started = false;
  bool slow_released = false;
  std::set<AppState*> states;
} reads;

Result<std::string> slow_read(AppState& state) {
  std::unique_lock lock(reads.mutex);
  reads.states.insert(&state);
  reads.slow_started = true;
  reads.cv.notify_all();
  if (!reads.cv.wait_for(lock, std::chrono::seconds(60), [] { return reads.slow_released; }))
    return AppError::message("never released");
  return std::string("slow done");
}

// Reads the setting `probe` on the connection the body was given, then tries to write.
Result<Json> read_probe(AppState& state, int64_t) {
  {
    std::lock_guard lock(reads.mutex);
    reads.states.insert(&state);
  }
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_ASSIGN(auto st, (*db).prepare("SELECT value FROM app_settings WHERE key = 'probe'"));
  TCG_ASSIGN(bool row, st.step());
  Json out = Json::object();
  out["value"] = row ? Json(st.get_text(0)) : Json(nullptr);
  out["write"] = (*db).exec("INSERT INTO app_settings (key, value) VALUES ('from_read', 'x')").ok();
  out["now"] = rfc3339_utc(state.clock());
  out["data_dir"] = state.data_dir.string();
  return out;
}

Result<void> write_probe(AppState& state, std::string value) {
  {
    std::lock_guard lock(reads.mutex);
    reads.states.insert(&state);
  }
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_ASSIGN(auto st, (*db).prepare("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('probe', ?1)"));
  return st.execute(value);
}

Result<std::string> release_slow(AppState&) {
  std::lock_guard lock(reads.mutex);
  reads.slow_released = true;
  reads.cv.notify_all();
  return std::string("released");
}

// The state's data folder and its migrated database, as start-up leaves them.
void open_migrated(AppState& state, const std::filesystem::path& dir) {
  state.data_dir = dir;
  auto conn = db::init_database(state.db_path());
  ASSERT_TRUE(conn.ok());
  *state.db.lock().value() = std::move(conn).value();
}

const CommandTable& read_table() {
  static const CommandTable t = [] {
    CommandTable t;
    t.read_lane("list_collection", &slow_read);
    t.read_lane("get_deck", &read_probe, arg<int64_t>("deckId"));
    t.sync("write_probe", &write_probe, arg<std::string>("value"));
    t.sync("release_slow", &release_slow);
    return t;
  }();
  return t;
}

TEST(BridgeReads, ASlowReadHoldsUpNoCallBehindItAndReadsSeeEarlierWrites) {
  test::TempDir dir;
  AppState state;
  ASSERT_NO_FATAL_FAILURE(open_migrated(state, dir.path()));
  const auto fixed = parse_rfc3339("2024-05-01T12:30:05+00:00").value();
  state.clock = [fixed] { return fixed; };
  TestShellOps ops;
  Bridge bridge(
      &state, nullptr, ops, nullptr, [](const std::string&, const Json&) {}, read_table());
  Collector c;
  bridge.invoke("list_collection", Json::object(), c.reply(0));
  {
    std::unique_lock lock(reads.mutex);
    ASSERT_TRUE(reads.cv.wait_for(lock, std::chrono::seconds(60), [] { return reads.slow_started; }));
  }
  // While the slow read runs: a write, a read of what it wrote, and the call that ends the slow read
  // all answer (the last one would wait forever if anything queued behind the slow read).
  bridge.invoke("write_probe", Json{{"value", "written"}}, c.reply(1));
  bridge.invoke("get_deck", Json{{"deckId", 1}}, c.reply(2));
  bridge.invoke("release_slow", Json::object(), c.reply(3));
  auto written = c.wait(1);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].ok) << written[0].value;
  auto read = c.wait(2);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(read[0].ok) << read[0].value;
  EXPECT_EQ(read[0].value["value"], "written");
  EXPECT_EQ(read[0].value["write"], false);  // a read lane's connection takes no writes
  // a lane's state is the shared one but for its connection
  EXPECT_EQ(read[0].value["now"], "2024-05-01T12:30:05+00:00");
  EXPECT_EQ(read[0].value["data_dir"], state.data_dir.string());
  ASSERT_EQ(c.wait(3).size(), 1u);
  auto slow = c.wait(0);
  ASSERT_EQ(slow.size(), 1u);
  EXPECT_EQ(slow[0].value, "slow done");

  std::lock_guard lock(reads.mutex);
  EXPECT_TRUE(reads.states.count(&state));  // the write and the release ran on the shared state
  EXPECT_GE(reads.states.size(), 2u);       // the reads on lanes of their own
}

// A call from the command line is its process's only one: a read runs on the shared connection, where
// the calls before it wrote, and no lane opens a connection of its own.
TEST(BridgeReads, ACommandLineReadRunsOnTheSharedConnection) {
  test::TempDir dir;
  AppState state;
  ASSERT_NO_FATAL_FAILURE(open_migrated(state, dir.path()));
  {
    std::lock_guard lock(reads.mutex);
    reads.states.clear();
  }
  TestShellOps ops;
  Bridge bridge(
      &state, nullptr, ops, nullptr, [](const std::string&, const Json&) {}, read_table());
  Collector c;
  bridge.invoke("write_probe", Json{{"value", "from the shell"}}, c.reply(0), Origin::command_line);
  bridge.invoke("get_deck", Json{{"deckId", 1}}, c.reply(1), Origin::command_line);
  ASSERT_EQ(c.wait(0).size(), 1u);
  auto read = c.wait(1);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(read[0].ok) << read[0].value;
  EXPECT_EQ(read[0].value["value"], "from the shell");
  EXPECT_EQ(read[0].value["write"], true);  // the shared connection, not a lane's query-only one
  std::lock_guard lock(reads.mutex);
  EXPECT_EQ(reads.states, std::set<AppState*>{&state});
}

// The program's reads: the pages' figures and lists and the deck editor's loads; a command that writes
// stays on the command thread.
TEST(BridgeReads, TheProgramMarksItsPagesReadsAsReads) {
  for (const char* name : {"collection_insights",
                           "collection_pnl",
                           "collection_summary",
                           "dashboard_summary",
                           "list_collection",
                           "list_rarities",
                           "list_sets",
                           "list_wishlist",
                           "missing_cards",
                           "owned_oracle_quantities",
                           "portfolio_value_history",
                           "price_coverage",
                           "price_history_for",
                           "set_completion",
                           "top_movers",
                           "trade_binder",
                           "wishlist_alert_count",
                           "wishlist_summary",
                           "get_deck",
                           "list_deck_categories",
                           "list_deck_tags",
                           "list_decks"})
    EXPECT_TRUE(command_table().is_read_lane(name)) << name;
  for (const char* name : {"add_collection_item", "create_deck", "remove_collection_item"})
    EXPECT_FALSE(command_table().is_read_lane(name)) << name;
}

// A reply already written as text reaches the page as the very message its tree would give, without
// being parsed on the way.
Json odd_listing() {
  return Json::array({Json{{"name", "Say \"bolt\" \\ \x01\n"}, {"price", 0.1 + 0.2}, {"notes", "Ærø 🐉 \xff"}},
                      Json{{"name", ""}, {"price", nullptr}, {"notes", Json::array()}}});
}
Result<JsonText> listing_text(AppHandle&) {
  return JsonText{odd_listing().dump(-1, ' ', false, Json::error_handler_t::replace)};
}
Result<Json> listing_tree(AppHandle&) { return odd_listing(); }

TEST(WireText, ATextReplyIsSentAsTheMessageOfItsTree) {
  static const CommandTable table = [] {
    CommandTable t;
    t.sync("listing_text", &listing_text);
    t.sync("listing_tree", &listing_tree);
    return t;
  }();
  TestShellOps ops;
  Bridge bridge(
      nullptr, nullptr, ops, nullptr, [](const std::string&, const Json&) {}, table);
  auto answer_of = [&](const std::string& command) {
    std::promise<ReplyValue> answer;
    bridge.invoke_message("{\"id\":7,\"cmd\":\"" + command + "\",\"args\":{}}",
                          [&answer](ReplyValue a) { answer.set_value(std::move(a)); });
    return answer.get_future().get();
  };
  ReplyValue text = answer_of("listing_text");
  ReplyValue tree = answer_of("listing_tree");
  EXPECT_TRUE(text.is_text());
  EXPECT_FALSE(tree.is_text());
  EXPECT_EQ(std::move(text).wire(), std::move(tree).wire());
  // The loopback face's message has no id.
  EXPECT_EQ(with_value(Json{{"ok", true}}, JsonText{"[1,\"a\"]"}).wire(), "{\"ok\":true,\"value\":[1,\"a\"]}");
}

// The window's script for a message: the call alone, ASCII throughout, with the same value as its
// argument as the message's own text.
TEST(PageCallScript, CallsTheFunctionWithTheMessageInAscii) {
  struct Case {
    const char* message;
    const char* argument;  // as the script writes it
  };
  const Case cases[] = {
      {R"({"id":1,"ok":true,"value":null})", R"({"id":1,"ok":true,"value":null})"},
      {R"(["Æther Vial","Creature — Elf"])", R"(["\u00c6ther Vial","Creature \u2014 Elf"])"},
      {R"({"a\"—\\":"\u00e9é"})", R"({"a\"\u2014\\":"\u00e9\u00e9"})"},  // beside escapes the text had
      {"\"\xF0\x9F\x82\xA1 ace\"", R"("\ud83c\udca1 ace")"},             // beyond the 16-bit range: a pair
      {"\"\xE2\x80\xA8\xE2\x80\xA9\"", R"("\u2028\u2029")"},             // line separators, not new lines
      {"\"a\xFF\"", R"("a\ufffd")"},                                     // a stray byte
      {"\"a\xE2\x80\"", R"("a\ufffd\ufffd")"},                           // a cut sequence: one a byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string script = page_call_script("__tallowmereReceive", c.message);
    EXPECT_EQ(script, std::string("__tallowmereReceive(") + c.argument + ");");
    EXPECT_TRUE(
        std::all_of(script.begin(), script.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }));
    if (!*c.message || !valid_utf8(c.message)) continue;
    auto sent = parse_json(c.argument);
    ASSERT_TRUE(sent.ok());
    EXPECT_EQ(*sent, *parse_json(c.message));
  }
}

}  // namespace
}  // namespace tcg::shell
