/*
 * Tests how a CommandTable finds a command by name, reads its arguments from the payload and hands
 * the result to a reply callback. The fixture registers small bodies that echo their arguments, so
 * a reply shows exactly what the reader passed on. Later tests cover byte payloads, a context
 * without state, and a body that throws while it holds the database lock. The last one checks the
 * refusal of unknown names through the whole test app.
 */
#include <gtest/gtest.h>

#include "dispatch/command_table.hpp"
#include "support/test_app.hpp"

namespace tcg {
namespace {

// Bodies that echo what they were given, one per reader type.
Result<int64_t> echo_int(AppState&, int64_t v) { return v; }
Result<Json> echo_u32(AppState&, uint32_t v) { return Json(v); }
// An absent value comes back as null, which lets a test tell it from a number that was sent.
Result<Json> echo_optional(AppState&, std::optional<int64_t> v) { return v ? Json(*v) : Json(nullptr); }
// The second value becomes -1 when absent, so one reply shows what both readers did.
Result<Json> echo_two(AppState&, std::string a, std::optional<int64_t> b) { return Json::array({a, b ? *b : -1}); }
Result<Json> echo_list(AppState&, std::vector<int64_t> ids) { return Json(ids); }
Result<Json> echo_optional_list(AppState&, std::optional<std::vector<std::string>> v) {
  return v ? Json(*v) : Json(nullptr);
}
Result<Json> echo_number(AppState&, double v) { return Json(v); }
Result<Json> echo_bool(AppState&, bool v) { return Json(v); }
Result<void> none(AppState&) { return ok(); }
// The empty message leaves only the prefix of the error kind, which the table of cases expects as
// "not found: " with its trailing blank.
Result<std::string> fails_not_found(AppState&) { return AppError::not_found(""); }
// Takes no AppState, unlike the bodies above, and can therefore run in a context that has none.
Result<std::string> stateless(std::string s) { return s; }

// handled is what dispatch returned, that is whether the name was found; ok and value come from
// the callback and keep their starting values if it does not run.
struct Reply {
  bool handled;
  bool ok;
  Json value;
};

class DispatcherTest : public ::testing::Test {
 protected:
  // Each reader is given in the order of the body's parameters and with the same type. The key is
  // the name looked up in the payload and quoted in refusals, whatever the parameter is called in
  // C++.
  void SetUp() override {
    table.sync("echo_int", &echo_int, arg<int64_t>("deckId"));
    table.sync("echo_u32", &echo_u32, arg<uint32_t>("limit"));
    table.sync("echo_optional", &echo_optional, arg<std::optional<int64_t>>("limit"));
    table.sync("echo_two", &echo_two, arg<std::string>("query"), arg<std::optional<int64_t>>("limit"));
    table.sync("echo_list", &echo_list, arg<std::vector<int64_t>>("ids"));
    table.sync("echo_optional_list", &echo_optional_list, arg<std::optional<std::vector<std::string>>>("tags"));
    table.sync("echo_number", &echo_number, arg<double>("target"));
    table.sync("echo_bool", &echo_bool, arg<bool>("on"));
    table.sync("none", &none);
    table.sync("fails_not_found", &fails_not_found);
    table.sync("stateless", &stateless, arg<std::string>("path"));
  }

  // Runs one command and collects its reply. The callback writes to a local variable by reference,
  // so this works only for commands that answer before dispatch returns, as those registered with
  // sync do here.
  Reply call(const std::string& name, Json args, bool bytes = false, bool with_state = true) {
    Reply r{false, false, nullptr};
    // Only the state pointer varies; the bodies in this table use nothing else from the context.
    Context ctx{with_state ? &state : nullptr, nullptr, nullptr};
    r.handled = table.dispatch(ctx, name, Payload{std::move(args), bytes}, [&](bool ok, Json v) {
      r.ok = ok;
      r.value = std::move(v);
    });
    return r;
  }

  AppState state;
  CommandTable table;
};

struct ArgCase {
  const char* command;
  const char* args;  // JSON text
  bool ok;
  const char* value;  // JSON text of the reply, or the exact error text
};

TEST_F(DispatcherTest, ReadsArgumentsByKeyAndTypeWithExactRefusals) {
  // The refusals come in three kinds. A missing key is reported as such, also when the payload is
  // an array; a JSON value of the wrong type is an "invalid type"; a whole number outside the
  // range is an "invalid value", such as 4294967296, one above the largest u32. Floating point is
  // refused for an integer even when it is whole, like 7.0. Optional arguments accept a missing
  // key or null but still refuse a wrong type.
  const ArgCase cases[] = {
      {"echo_int", R"({"deckId": 7})", true, "7"},
      {"echo_int", R"({"deckId": -9223372036854775808})", true, "-9223372036854775808"},
      {"echo_int", R"({"deckId": 7.0})", false,
       "invalid args `deckId` for command `echo_int`: invalid type: floating point `7.0`, expected i64"},
      {"echo_int", R"({"deckId": "7"})", false,
       "invalid args `deckId` for command `echo_int`: invalid type: string \"7\", expected i64"},
      {"echo_int", R"({"deckId": null})", false,
       "invalid args `deckId` for command `echo_int`: invalid type: null, expected i64"},
      {"echo_int", R"({"deckId": 9223372036854775808})", false,
       "invalid args `deckId` for command `echo_int`: invalid value: integer `9223372036854775808`, expected i64"},
      {"echo_int", R"({"deck_id": 7})", false,
       "invalid args `deckId` for command `echo_int`: command echo_int missing required key deckId"},
      {"echo_int", R"([7])", false,
       "invalid args `deckId` for command `echo_int`: command echo_int missing required key deckId"},
      {"echo_u32", R"({"limit": 4294967295})", true, "4294967295"},
      {"echo_u32", R"({"limit": -1})", false,
       "invalid args `limit` for command `echo_u32`: invalid value: integer `-1`, expected u32"},
      {"echo_u32", R"({"limit": 4294967296})", false,
       "invalid args `limit` for command `echo_u32`: invalid value: integer `4294967296`, expected u32"},
      {"echo_optional", R"({})", true, "null"},
      {"echo_optional", R"({"limit": null})", true, "null"},
      {"echo_optional", R"({"limit": 3})", true, "3"},
      {"echo_optional", R"({"limit": 2.5})", false,
       "invalid args `limit` for command `echo_optional`: invalid type: floating point `2.5`, expected i64"},
      {"echo_optional", R"("text")", true, "null"},
      // The first unreadable argument is named, in table order.
      {"echo_two", R"({"query": 1, "limit": "x"})", false,
       "invalid args `query` for command `echo_two`: invalid type: integer `1`, expected a string"},
      {"echo_two", R"({"query": "q", "limit": "x"})", false,
       "invalid args `limit` for command `echo_two`: invalid type: string \"x\", expected i64"},
      {"echo_two", R"({"query": "q", "other": 1})", true, R"(["q", -1])"},
      {"echo_list", R"({"ids": [1, 2]})", true, "[1, 2]"},
      {"echo_list", R"({"ids": [1, "2"]})", false,
       "invalid args `ids` for command `echo_list`: invalid type: string \"2\", expected i64"},
      {"echo_optional_list", R"({"tags": ["a"]})", true, R"(["a"])"},
      {"echo_optional_list", R"({})", true, "null"},
      {"echo_number", R"({"target": 1})", true, "1.0"},
      {"echo_bool", R"({"on": 1})", false,
       "invalid args `on` for command `echo_bool`: invalid type: integer `1`, expected a boolean"},
      {"none", R"({"ignored": [1, 2]})", true, "null"},
      {"fails_not_found", R"({})", false, "not found: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    Reply r = call(c.command, Json::parse(c.args));
    // A name that was not found would leave the starting values in place, so the later checks
    // would mean nothing.
    ASSERT_TRUE(r.handled);
    EXPECT_EQ(r.ok, c.ok);
    // A refusal arrives as a plain JSON string, so its expected text is wrapped in Json, while the
    // value of a success is parsed.
    if (c.ok) EXPECT_EQ(r.value, Json::parse(c.value));
    else EXPECT_EQ(r.value, Json(c.value));
  }
}

TEST_F(DispatcherTest, BytePayloadRefusesEveryArgumentButLetsArgumentlessCommandsRun) {
  // An optional argument normally reads a missing key as null; with a bytes payload even that is
  // refused.
  Reply r = call("echo_optional", nullptr, /*bytes=*/true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, Json("invalid args `limit` for command `echo_optional`: command echo_optional expected a "
                          "value for key limit but the IPC call used a bytes payload"));
  EXPECT_TRUE(call("none", nullptr, true).ok);
}

TEST_F(DispatcherTest, NamesMatchExactlyAndMissingStateIsRefused) {
  // Covers a different case, a trailing blank, a longer name and an empty one: there is no
  // trimming, folding or prefix matching.
  for (const char* name : {"Echo_int", "echo_int ", "echo_ints", ""}) EXPECT_FALSE(call(name, Json::object()).handled);
  Reply r = call("none", Json::object(), false, /*with_state=*/false);
  EXPECT_FALSE(r.ok);
  // Only the mention of the state is checked, not the wording around it.
  EXPECT_NE(r.value.get<std::string>().find("`state`"), std::string::npos);
  // A body that takes nothing from the shell runs without state.
  EXPECT_EQ(call("stateless", Json{{"path", "p"}}, false, false).value, Json("p"));
}

// The guard is still alive when the exception leaves the function, so it is released during
// unwinding, which is what marks the lock as poisoned.
Result<void> dies_holding_db(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  throw std::runtime_error("unexpected");
}

// The command runs from a table of its own but on the app's state, so the app's regular commands
// then meet the poisoned lock.
TEST(CommandTable, AnAbnormalEndPoisonsTheLockItHeld) {
  test::TestApp app;
  CommandTable table;
  table.sync("dies_holding_db", &dies_holding_db);
  // Starts as true, so the false expected below can only come from the callback.
  bool ok = true;
  Context ctx{&app.state(), nullptr, nullptr};
  // Returning true shows that the exception did not escape dispatch: it became a failed reply to a
  // command that was found.
  ASSERT_TRUE(table.dispatch(ctx, "dies_holding_db", Payload{Json::object(), false}, [&](bool o, Json) { ok = o; }));
  EXPECT_FALSE(ok);
  EXPECT_EQ(app.fails("get_setting", {{"key", "dark_mode"}}), "state is locked or unavailable");
  EXPECT_EQ(app.fails("get_active_game"), "state is locked or unavailable");
  // get_paths needs only the cache folder's lock, which the dead body never held.
  EXPECT_EQ(app.ok("get_paths")["cache_dir"], (app.data_dir() / "image_cache").string());
}

TEST(CommandTable, ProgramRefusesUnknownNames) {
  test::TestApp app;
  // Here the name differs only in the case of one letter, and below only by a trailing "s" from
  // get_setting, which exists. The refusal quotes the name as sent.
  EXPECT_EQ(app.fails("Get_deck", Json::object()), "Command Get_deck not found");
  EXPECT_EQ(app.fails("get_settings"), "Command get_settings not found");
}

}  // namespace
}  // namespace tcg
