// Cloud sync against the real service stand-in (PostgreSQL + PostgREST behind the gateway): two devices
// (two data folders) and two accounts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "base/http.hpp"
#include "cloud/jobs.hpp"
#include "cloud/safety_backup.hpp"
#include "support/cloud_server.hpp"
#include "support/test_app.hpp"

// Runs the cloud jobs (pull, push, first-sync merge, erase, account deletion) against a live
// server and checks both ends: local SQLite tables through a device's own connection, the cloud's
// rows through direct SQL. In the usual path a device writes rows with exec(), pushed() uploads
// them, and another device's pulled() brings them down, after which row counts, summaries and
// stored text are compared. The tests share the server object from CloudServer::get(), so they are
// kept apart by a new user each. Its request log and injected faults are shared as well: a test
// clears the log just before the step it measures and lets a fault be used up or clears it.
extern char** environ;

namespace tcg::test {
namespace {

namespace fs = std::filesystem;

// Printings p00 … p39 of a tiny catalogue, so collection, wishlist and deck rows can point at cards.
void add_printings(db::Connection& conn) {
  // All statements are gathered into one string, so the catalogue goes in with a single exec().
  std::string sql;
  for (int i = 0; i < 40; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "p%02d", i);
    sql += "INSERT INTO cards (oracle_id, name) VALUES ('o-" + std::string(id) + "', 'Card " + id + "');";
    sql += "INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('" + std::string(id) + "', 'o-" + id +
           "', 'Card " + id + "');";
  }
  // A failed ASSERT returns from this function alone. The test is marked as failed, but the
  // constructor that called it carries on.
  ASSERT_TRUE(conn.exec(sql).ok()) << conn.last_error();
}

// One device: a started program on its own data folder, signed in as `user`.
struct Device {
  TestApp app;
  std::string user;
  cloud::CloudSettings settings = CloudServer::get().settings();

  // The printings are written into this device's own database, because every device starts on a
  // separate data folder.
  explicit Device(std::string u) : user(std::move(u)) {
    auto db = *app.state().db.lock();
    add_printings(*db);
  }
  void exec(const std::string& sql) {
    auto db = *app.state().db.lock();
    ASSERT_TRUE(db->exec(sql).ok()) << db->last_error() << "\n" << sql;
  }
  // A failed query is recorded as a failure and gives -1, which no row count can equal, so the
  // comparison at the caller fails too. The tests also use it to read single integers such as an
  // id or a quantity.
  int64_t count(const std::string& sql) {
    auto db = *app.state().db.lock();
    auto n = db::query_int(*db, sql);
    EXPECT_TRUE(n.ok()) << sql;
    return n.ok() ? *n : -1;
  }
  // A failed query and a missing value both come back as the empty string, and neither records a
  // failure here. Columns that are not text are turned into text in the SQL, for example with ''
  // || foil.
  std::string text(const std::string& sql) {
    auto db = *app.state().db.lock();
    auto t = db::query_opt_text(*db, sql);
    return t.ok() && *t ? **t : std::string();
  }
  // One token per user, minted on first use.
  std::string token() {
    // The cache is keyed by the user's name, so assigning another name to `user` makes the next
    // call mint a token for that account. AnotherAccountStartsItsOwnFirstSync relies on this.
    if (token_user != user) {
      cached_token = CloudServer::get().token(user);
      token_user = user;
    }
    return cached_token;
  }
  std::string cached_token, token_user;
  // pull() and push() hand back the Result, for tests that expect a refusal. pulled() and pushed()
  // are for steps that must succeed.
  Result<cloud::SyncSummary> pull() { return cloud::run_pull(app.state(), settings, token(), user); }
  Result<cloud::PushSummary> push() { return cloud::run_push(app.state(), settings, token(), user); }
  // The text after << is evaluated only when the expectation fails, so error() is not asked of a
  // successful result. On failure the caller gets an empty summary and the test goes on.
  cloud::SyncSummary pulled() {
    auto r = pull();
    EXPECT_TRUE(r.ok()) << r.error().display();
    return r.ok() ? *r : cloud::SyncSummary{};
  }
  cloud::PushSummary pushed() {
    auto r = push();
    EXPECT_TRUE(r.ok()) << r.error().display();
    return r.ok() ? *r : cloud::PushSummary{};
  }
  // Settles the first-sync question in favour of merging both copies. Without it, a device that
  // holds rows is refused when the account's cloud copy holds rows too.
  void keep_both() { EXPECT_TRUE(app.call("sync_keep_both").ok); }
  // With the error_code overload a folder that does not exist yet gives an empty list instead of
  // an exception, which the check for "no backup written" needs. Directory order is unspecified,
  // hence the sort before callers index into the list.
  std::vector<fs::path> backups() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(app.data_dir() / "safety-backups", ec)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// `where` is joined on with AND and without parentheses, so a condition containing OR must bring
// its own or it would count other users' rows. stoll stops at the line break that ends the
// server's answer.
int64_t cloud_rows(const std::string& user, const std::string& where = "true") {
  auto out = CloudServer::get().sql("SELECT count(*) FROM sync_rows WHERE user_id = '" + user + "' AND " + where);
  return std::stoll(out);
}

// Counts over the request log as it stands, so call clear_requests() before the step to be
// measured. The path includes the query string, which is why filters such as "synced_at=gt." can
// be searched for.
int requests_matching(const std::string& method, const std::string& part) {
  int n = 0;
  for (const auto& r : CloudServer::get().requests())
    if (r["method"] == method && r["path"].get<std::string>().find(part) != std::string::npos) ++n;
  return n;
}

// A fresh account at the service and two devices signed in to it, as most of these tests begin.
struct CloudServerOneAccount : ::testing::Test {
  // Members are initialised in the order they are declared: the user is made by the server and the
  // devices are made from the user, so this order must stay. googletest builds a new fixture for
  // every test, which gives each one its own account.
  CloudServer& server = CloudServer::get();
  const std::string user = server.new_user();
  Device a{user}, b{user};

  // Both devices hold what `sql` writes on A: written there, pushed, and pulled by B.
  void held_by_both(const std::string& sql) {
    a.exec(sql);
    a.pushed();
    // B must not hold rows of its own at this point, since a first pull with rows on both sides is
    // refused until a choice is made.
    b.pulled();
  }
};

// 1001 rows are one more than a full download page, so the pull has to follow its cursor at least
// once, and the push needs three batches.
TEST_F(CloudServerOneAccount, TwoDevicesExchangeRowsInBatchesWithTheCursor) {
  std::string rows;
  for (int i = 0; i < 1001; ++i) {
    // The card number wraps at 40 and is padded to two digits: i = 7 gives 'p07' with quantity 8,
    // and i = 1000 gives 'p00' with quantity 1001.
    rows += std::string(rows.empty() ? "" : ",") + "('p" + (i % 40 < 10 ? "0" : "") + std::to_string(i % 40) + "', " +
            std::to_string(i + 1) + ", 'NM', 0, 'en', '2024-01-01')";
  }
  a.exec("INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, added_at) VALUES " + rows);
  // Two rows sharing one time stamp: the cursor's uid tells them apart.
  a.exec("UPDATE collection_items SET updated_at = '2030-01-01T00:00:00.000Z' WHERE id IN (1, 2)");
  server.clear_requests();
  auto first = a.pushed();
  EXPECT_EQ(first.rows, 1001);
  EXPECT_EQ(first.batches, 3);
  EXPECT_EQ(requests_matching("POST", "/rest/v1/sync_rows"), 3);
  EXPECT_EQ(first.cursor, "2030-01-01T00:00:00.000Z");
  // Of the two rows that share the newest time, the cursor must name the larger uid. With the
  // smaller one, the other row would look unsent.
  EXPECT_EQ(a.text("SELECT value FROM sync_state WHERE key = 'push_cursor_uid'"),
            a.text("SELECT max(uid) FROM collection_items WHERE id IN (1, 2)"));
  EXPECT_EQ(a.pushed().rows, 0);
  EXPECT_EQ(cloud_rows(user), 1001);

  auto got = b.pulled();
  EXPECT_EQ(got.inserted, 1001u);
  // The quantities are 1 to 1001, so the sum must be 501501. A lost, doubled or altered row would
  // change it.
  EXPECT_EQ(b.count("SELECT sum(quantity) FROM collection_items"), 1001 * 1002 / 2);
  // What B received is not sent back; the next pull only meets known rows.
  EXPECT_EQ(b.pushed().rows, 0);
  // A pull starts a little before its cursor and so can meet rows it already has. Those must count
  // neither as inserted nor as updated.
  auto again = b.pulled();
  EXPECT_EQ(again.inserted + again.updated, 0u);
  auto pending = b.app.ok("sync_pending");
  EXPECT_EQ(pending["rows"], 0);
  // The second pull met only known versions.
  EXPECT_EQ(pending["last_pull"]["summary"], "nothing new");
  // B did call push, but with nothing to send; such a push leaves no record behind.
  EXPECT_EQ(pending["last_push"], nullptr);
}

// Log entries without a "held" field count as not held. Used as the condition for
// wait_for_request().
bool held_request(const Json& r) { return r.value("held", false); }

// Another device writes an early row while a download of several pages is under way: the row moves to
// the end of the order, and every other row still arrives. The rows are older than the pull's overlap, so
// a row the download passed over would never come in a later pull either.
TEST_F(CloudServerOneAccount, ARowWrittenDuringAPagedDownloadPushesNoOtherRowOut) {
  std::string rows;
  for (int i = 0; i < 1001; ++i)
    rows += std::string(rows.empty() ? "" : ",") + "('p19', " + std::to_string(i + 1) + ", 'x')";
  a.exec("INSERT INTO collection_items (scryfall_id, quantity, added_at) VALUES " + rows);
  a.pushed();
  // The trigger would stamp the rows with the time of this very update, so it is off while the
  // times are moved back an hour. It is switched off for the whole table, not for one user, and
  // must be on again before the other device's edit, which needs a fresh stamp to move to the end
  // of the order.
  server.sql(
      "ALTER TABLE sync_rows DISABLE TRIGGER sync_rows_stamp;"
      "UPDATE sync_rows SET synced_at = synced_at - interval '1 hour' WHERE user_id = '" +
      user +
      "';"
      "ALTER TABLE sync_rows ENABLE TRIGGER sync_rows_stamp;");
  // This is the row that comes first in the download order, so B's first page already contains it
  // when the edit moves it to the end. If pages were counted by offset, its move would pull every
  // later row one place forward and one of them would slip through.
  const std::string first_row = server.sql("SELECT uid || ' ' || data::text FROM sync_rows WHERE user_id = '" + user +
                                           "' ORDER BY synced_at, uid LIMIT 1");
  // uid and data arrive joined by a space and are split at the first one. This works because the
  // uid has none, while the JSON text after it may contain several.
  const size_t space = first_row.find(' ');
  ASSERT_NE(space, std::string::npos) << first_row;
  cloud::PushRow edit{"collection_items", first_row.substr(0, space), "2030-01-01T00:00:00.000Z", std::nullopt,
                      *parse_json(first_row.substr(space + 1))};
  (*edit.data)["quantity"] = 5000;

  // B's second page waits at the gateway while the other device stores its edit.
  server.clear_requests();
  // The first matching request passes and the second is held, so the pause falls between the two
  // pages of the download.
  server.inject({{"match", "synced_at=gt."}, {"skip", 1}, {"hold", true}});
  // Fills the token cache on this thread, so the pull's thread only has to read it.
  b.token();
  // Starts as an error, so a pull that did not run cannot pass for a successful one.
  Result<cloud::SyncSummary> pulled = AppError::message("not run");
  std::thread pull([&] { pulled = b.pull(); });
  const bool held = server.wait_for_request(held_request);
  // The edit is stored only once the second page is known to be waiting; earlier, it could land
  // before the first page was read, and the test would prove nothing.
  const Status stored = held ? cloud::upsert_rows(cloud_access(user), {edit}, 0, 1) : ok();
  // Release and join come before the first ASSERT below. An ASSERT returns from the test at once,
  // and destroying a thread that is still joinable ends the whole program. The join also makes it
  // valid to read `pulled` here.
  server.release();
  pull.join();
  ASSERT_TRUE(held) << "the pull never asked for its second page";
  ASSERT_TRUE(stored.ok()) << stored.error().display();
  ASSERT_TRUE(pulled.ok()) << pulled.error().display();

  // B holds every cloud row, each in its cloud version (the edited one with its new quantity), and no other.
  EXPECT_EQ(b.count("SELECT count(*) FROM collection_items"), cloud_rows(user));
  // Builds one text of uid:quantity pairs from B's table, to be handed to the server as a list.
  // The edited row has to appear in it with 5000.
  const std::string local = b.text("SELECT group_concat(uid || ':' || quantity, ',') FROM collection_items");
  // Selects the cloud rows whose uid:quantity pair is not in B's list. string_agg over no rows is
  // NULL, which prints as an empty line. Together with the equal counts above, this shows that B
  // has no extra row either.
  EXPECT_EQ(server.sql("SELECT string_agg(uid, ',') FROM sync_rows WHERE user_id = '" + user +
                       "' AND NOT (uid || ':' || "
                       "(data->>'quantity') = ANY (string_to_array('" +
                       local + "', ',')))"),
            "\n");
}

// Every page after the first starts after the last row received, the uid telling rows of one time apart:
// rows stored under one time, with uids holding the characters the filter syntax reserves, all arrive once.
TEST(CloudServerSync, PagesFollowOnWithinOneTimeAndAcrossReservedCharacters) {
  auto& server = CloudServer::get();
  const std::string user = server.new_user();
  const auto access = cloud_access(user);
  std::vector<cloud::PushRow> rows;
  for (int i = 0; i < 1001; ++i) {
    // The uid mixes comma, dot, colon, brackets, quote, backslash and space; the number at its end
    // keeps the uids distinct.
    rows.push_back({"wishlist_items", "a,b.c:d(e)\"f\\g " + std::to_string(i), "2024-01-01T00:00:00.000Z", std::nullopt,
                    cloud::DataJson::object()});
  }
  // upsert_rows takes the half-open range from begin up to but not including end, so the last
  // batch is cut off at rows.size().
  for (size_t begin = 0; begin < rows.size(); begin += cloud::kPushBatch) {
    ASSERT_TRUE(cloud::upsert_rows(access, rows, begin, std::min(rows.size(), begin + cloud::kPushBatch)).ok());
  }
  // With all rows at one time, only the uid can tell where the next page begins. The time has
  // microseconds on purpose: a cursor cut to .123 would lie before .123456 and fetch the first
  // page again.
  server.sql(
      "ALTER TABLE sync_rows DISABLE TRIGGER sync_rows_stamp;"
      "UPDATE sync_rows SET synced_at = '2024-01-01 00:00:00.123456+00' WHERE user_id = '" +
      user +
      "';"
      "ALTER TABLE sync_rows ENABLE TRIGGER sync_rows_stamp;");
  auto got = cloud::fetch_remote_rows(access, cloud::kEpochCursor);
  ASSERT_TRUE(got.ok()) << got.error().display();
  // The list's size shows that nothing is missing and the set's size that nothing came twice.
  // Either one alone could hide a lost row behind a repeated one.
  std::set<std::string> uids;
  for (const auto& row : *got) uids.insert(row.uid);
  EXPECT_EQ(got->size(), rows.size());
  EXPECT_EQ(uids.size(), rows.size());
}

// A row and a deletion written after a push, within the millisecond of the last row it sent, and with a
// smaller uid than that row's: both go with the next push, and what the first push sent is not sent again.
TEST_F(CloudServerOneAccount, WritesWithinTheLastSentMillisecondAreSentWhateverTheirUid) {
  const std::string when = "2025-06-01T00:00:00.000Z";
  // p01 gets the smallest uid and an older time, p02 the largest uid and the newest time. The
  // first push therefore ends on p02, and its cursor holds a uid that nearly every other uid sorts
  // below.
  a.exec(
      "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, added_at, uid) VALUES "
      "('p01', 1, 'NM', 0, 'en', '2024-01-01', '00000000-0000-4000-8000-000000000001'),"
      "('p02', 2, 'NM', 0, 'en', '2024-01-01', 'ffffffff-0000-4000-8000-000000000002');"
      "UPDATE collection_items SET updated_at = '2025-01-01T00:00:00.000Z' WHERE scryfall_id = 'p01';"
      "UPDATE collection_items SET updated_at = '" +
      when + "' WHERE scryfall_id = 'p02'");
  auto first = a.pushed();
  EXPECT_EQ(first.rows, 2);
  ASSERT_EQ(a.text("SELECT value FROM sync_state WHERE key = 'push_cursor_uid'"),
            "ffffffff-0000-4000-8000-000000000002");

  // p03's uid sorts below the cursor's uid at exactly the cursor's time, so a plain comparison of
  // (time, uid) with the cursor would pass it over. The same holds for the tombstone, which the
  // DELETE itself leaves behind and whose time is then moved to that millisecond.
  a.exec(
      "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, added_at, uid) VALUES "
      "('p03', 3, 'NM', 0, 'en', '2024-01-01', '11111111-0000-4000-8000-000000000003');"
      "UPDATE collection_items SET updated_at = '" +
      when +
      "' WHERE scryfall_id = 'p03';"
      "DELETE FROM collection_items WHERE scryfall_id = 'p01';"
      "UPDATE sync_tombstones SET deleted_at = '" +
      when + "' WHERE uid = '00000000-0000-4000-8000-000000000001'");
  // The pending counts must agree with what the next push sends: one row and one deletion, and not
  // p02, which has the same time but was already sent.
  EXPECT_EQ(a.app.ok("sync_pending")["rows"], 1);
  EXPECT_EQ(a.app.ok("sync_pending")["tombstones"], 1);
  auto second = a.pushed();
  EXPECT_EQ(second.rows, 1);
  EXPECT_EQ(second.tombstones, 1);
  EXPECT_EQ(cloud_rows(user, "uid = '11111111-0000-4000-8000-000000000003' AND deleted_at IS NULL"), 1);
  EXPECT_EQ(cloud_rows(user, "uid = '00000000-0000-4000-8000-000000000001' AND deleted_at IS NOT NULL"), 1);
  // The cursor's time has not moved between these pushes, yet nothing goes out a second time.
  auto third = a.pushed();
  EXPECT_EQ(third.rows + third.tombstones, 0);
  EXPECT_EQ(a.app.ok("sync_pending")["rows"], 0);
}

// A collector's 100,000 rows, a hundred full pages, come down in one pull.
TEST_F(CloudServerOneAccount, AHundredThousandRowsOverAHundredPagesArriveInOnePull) {
  // The rows are written straight into the cloud table. For i = 45 this gives card 'p05', quantity
  // 2, foil 1, price 0 and 'Binder 9'. The modulus of 40 keeps the ids within the printings each
  // device has.
  server.sql("INSERT INTO sync_rows (user_id, table_name, uid, updated_at, data) SELECT '" + user +
             "', 'collection_items', md5(i::text), '2024-01-01T00:00:00.000Z', jsonb_build_object('scryfall_id', "
             "'p' || lpad((i % 40)::text, 2, '0'), 'quantity', 1 + i % 4, 'condition', 'NM', 'foil', i % 2, "
             "'language', 'en', 'purchase_price', 0.25 * (i % 9), 'location', 'Binder ' || (i % 12), 'notes', "
             "'bought at the fair', 'added_at', '2024-01-01T00:00:00.000Z') FROM generate_series(1, 100000) i");
  server.clear_requests();
  auto got = b.pulled();
  EXPECT_EQ(got.inserted, 100000u);
  EXPECT_EQ(got.deferred + got.dropped, 0u);
  // One request for each of the hundred full pages and a last one that comes back empty, because a
  // full page does not tell whether more rows follow.
  EXPECT_EQ(requests_matching("GET", "synced_at=gt."), 101);
  EXPECT_EQ(b.count("SELECT count(*) FROM collection_items"), 100000);
}

// Values of types their columns do not hold, as any client with the user's token can store them: the
// rows wait (counted) and are never applied, the rows beside them arrive, and every page still answers.
TEST_F(CloudServerOneAccount, ValuesOfTheWrongTypeWaitAndEveryPageStillAnswers) {
  const std::string at = "2024-01-01T00:00:00.000Z";
  // added_at is filled in for every item, so that its absence cannot be the reason a row is turned
  // away.
  auto item = [&](const char* uid, cloud::DataJson data) {
    data["added_at"] = "2024-01-01";
    return cloud::PushRow{"collection_items", uid, at, std::nullopt, std::move(data)};
  };
  // The category and the deck are valid in these rows, and the deck is part of the same upload, so
  // the quantity decides whether the card is applied.
  auto card = [&](const char* uid, cloud::DataJson quantity) {
    return cloud::PushRow{"deck_cards", uid, at, std::nullopt,
                          cloud::DataJson{{"deck_uid", "deck1"},
                                          {"scryfall_id", "p02"},
                                          {"category", "mainboard"},
                                          {"quantity", std::move(quantity)}}};
  };
  // Most rows carry one odd value each, and their uids say which. 9223372036854775808 is one more
  // than the largest signed 64-bit integer; 1e308 is a valid JSON number far beyond any integer
  // column.
  const std::vector<cloud::PushRow> rows = {
      item("lots", {{"scryfall_id", "p01"}, {"quantity", "lots"}}),
      item("huge", {{"scryfall_id", "p01"}, {"quantity", 1e308}}),
      item("wide", {{"scryfall_id", "p01"}, {"quantity", 9223372036854775808ull}}),
      // Two of these would take the collection's total quantity past 64 bits, where SUM fails.
      item("sum-breaker", {{"scryfall_id", "p01"}, {"quantity", 9223372036854775807ll}}),
      item("sum-breaker-2", {{"scryfall_id", "p01"}, {"quantity", 4611686018427387904ll}}),
      item("half", {{"scryfall_id", "p01"}, {"quantity", 1.5}}),
      item("price", {{"scryfall_id", "p01"}, {"quantity", 1}, {"purchase_price", "cheap"}}),
      item("numeric-text", {{"scryfall_id", "p01"}, {"quantity", 1}, {"condition", 5}}),
      item("good", {{"scryfall_id", "p03"}, {"quantity", 2}, {"purchase_price", 1.5}, {"foil", true}}),
      {"decks", "deck1", at, std::nullopt, cloud::DataJson{{"name", "Elves"}, {"created_at", "c"}}},
      card("four", "four"),
      card("card-good", 4),
      // More copies than one deck entry holds, however the number fits its column.
      card("card-thousand", 1000),
      card("card-huge", 2147483647),
      // A null where every page reads a value: the column's default, as a row written here without it.
      item("null-condition", {{"scryfall_id", "p04"}, {"quantity", 1}, {"condition", nullptr}}),
      item("null-foil", {{"scryfall_id", "p05"}, {"quantity", 1}, {"foil", nullptr}}),
      item("null-language", {{"scryfall_id", "p06"}, {"quantity", 1}, {"language", nullptr}}),
      {"wishlist_items", "wish-nulls", at, std::nullopt,
       cloud::DataJson{{"scryfall_id", "p07"},
                       {"quantity", 1},
                       {"foil", nullptr},
                       {"priority", nullptr},
                       {"added_at", "2024-01-01"}}},
      {"games", "game-null-pod", at, std::nullopt,
       cloud::DataJson{{"deck_uid", "deck1"}, {"result", "win"}, {"pod_size", nullptr}, {"played_at", "2024-01-01"}}},
  };
  // The cloud stores all of these rows without complaint. The types are checked by the device that
  // receives them.
  ASSERT_TRUE(cloud::upsert_rows(cloud_access(user), rows, 0, rows.size()).ok());
  auto got = b.pulled();
  // Applied: "good", the deck, "card-good", the three collection rows with a null, the wishlist
  // row and the game.
  EXPECT_EQ(got.inserted, 8u);
  // Waiting: the eight collection rows from "lots" to "numeric-text", and the deck cards with
  // "four", 1000 and 2147483647 copies. With the eight applied rows this accounts for all 19.
  EXPECT_EQ(got.deferred, 11u);
  EXPECT_EQ(b.count("SELECT count(*) FROM collection_items"), 4);
  // sync_applied notes the versions this device has taken over, so a waiting row must not appear
  // in it.
  EXPECT_EQ(b.count("SELECT count(*) FROM sync_applied"), 8);
  // SQLite may keep a text or a fraction in an integer column, so the database alone would not
  // have stopped these values.
  EXPECT_EQ(b.count("SELECT count(*) FROM collection_items WHERE typeof(quantity) <> 'integer'"), 0);
  EXPECT_EQ(b.count("SELECT count(*) FROM deck_cards WHERE quantity > 999"), 0);
  struct Default {
    const char* sql;
    const char* value;
  };
  const Default defaults[] = {
      {"SELECT condition FROM collection_items WHERE uid = 'null-condition'", "NM"},
      {"SELECT '' || foil FROM collection_items WHERE uid = 'null-foil'", "0"},
      {"SELECT language FROM collection_items WHERE uid = 'null-language'", "en"},
      {"SELECT foil || ' ' || priority FROM wishlist_items WHERE uid = 'wish-nulls'", "0 0"},
      {"SELECT '' || pod_size FROM games WHERE uid = 'game-null-pod'", "2"},
  };
  for (const auto& d : defaults) EXPECT_EQ(b.text(d.sql), d.value) << d.sql;

  // Reads the id of the deck the pull created; there is just one deck on B. The local id is needed
  // for the commands below, which do not take a uid.
  const int64_t deck = b.count("SELECT id FROM decks");
  fs::path csv = b.app.data_dir() / "collection.csv";
  // These commands read the same tables in different ways: listing, summing, exporting and
  // joining. One badly typed value that got through would make some of them fail.
  for (const auto& [command, args] :
       std::vector<std::pair<std::string, Json>>{{"list_collection", Json::object()},
                                                 {"export_collection_csv", {{"path", csv.string()}}},
                                                 {"collection_summary", Json::object()},
                                                 {"dashboard_summary", Json::object()},
                                                 {"collection_pnl", Json::object()},
                                                 {"get_deck", {{"deckId", deck}}},
                                                 {"deck_buildability", {{"deckId", deck}}},
                                                 {"export_deck_code", {{"deckId", deck}}},
                                                 {"list_wishlist", Json::object()},
                                                 {"list_games", Json::object()},
                                                 {"play_stats", Json::object()}}) {
    // call() is used rather than ok(), so the failure message can name the command and show its
    // reply.
    auto reply = b.app.call(command, args);
    EXPECT_TRUE(reply.ok) << command << ": " << reply.value.dump();
  }
  EXPECT_EQ(b.app.ok("list_wishlist").size(), 1u);
  EXPECT_EQ(b.app.ok("list_games")[0]["pod_size"], 2);
  // A later version that fits takes the waiting one's place; a later null over a stored value is the
  // default too.
  const std::string later = "2024-01-02T00:00:00.000Z";
  // "lots" comes again under the time stamp of its waiting version. It still counts as new,
  // because nothing was ever applied under that uid.
  const std::vector<cloud::PushRow> mended = {
      item("lots", {{"scryfall_id", "p01"}, {"quantity", 3}}),
      {"collection_items", "good", later, std::nullopt,
       cloud::DataJson{{"scryfall_id", "p03"},
                       {"quantity", 2},
                       {"condition", nullptr},
                       {"foil", nullptr},
                       {"added_at", "2024-01-01"}}},
  };
  // Checked before the second upload, so that the null has something to replace: foil arrived as
  // true and is stored as 1, and must be 0 afterwards.
  EXPECT_EQ(b.text("SELECT condition || ' ' || foil FROM collection_items WHERE uid = 'good'"), "NM 1");
  ASSERT_TRUE(cloud::upsert_rows(cloud_access(user), mended, 0, mended.size()).ok());
  auto again = b.pulled();
  EXPECT_EQ(again.inserted, 1u);
  EXPECT_EQ(again.updated, 1u);
  // Of the eleven waiting rows, "lots" has been applied and the other ten go on waiting.
  EXPECT_EQ(again.deferred, 10u);
  EXPECT_EQ(b.count("SELECT quantity FROM collection_items WHERE uid = 'lots'"), 3);
  EXPECT_EQ(b.text("SELECT condition || ' ' || foil FROM collection_items WHERE uid = 'good'"), "NM 0");
}

TEST_F(CloudServerOneAccount, DeckChildrenWaitForTheirDeckAndDeletionsTravel) {
  // deck_id 1 is the deck inserted just before: the table was empty, so its first row gets id 1.
  a.exec(
      "INSERT INTO decks (name, format, game, created_at, updated_at) VALUES ('Elves', 'commander', 'mtg', 'c', 'u');"
      "INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (1, 'p01', 'mainboard', 2);"
      "INSERT INTO games (deck_id, result, played_at) VALUES (1, 'win', '2024-01-01')");
  // The cards are stored first: B meets them before their deck in the download.
  a.exec(
      "UPDATE deck_cards SET updated_at = '2000-01-01T00:00:00.000Z'; UPDATE games SET updated_at = "
      "'2000-01-01T00:00:00.000Z'");
  a.pushed();
  // Both children come before their deck here, so the pull has to try them again once the deck is
  // in, within the same run. Hence three inserted and none left waiting.
  auto got = b.pulled();
  EXPECT_EQ(got.inserted, 3u);
  EXPECT_EQ(got.deferred, 0u);
  EXPECT_EQ(b.count("SELECT count(*) FROM deck_cards c JOIN decks d ON d.id = c.deck_id WHERE d.name = 'Elves'"), 1);

  // A deletion on B reaches A, with the deck's children.
  b.exec("DELETE FROM decks");
  // One DELETE on decks gives three deletions: the deck, its card and its game, since the children
  // go with their deck and each leaves its own tombstone.
  EXPECT_EQ(b.pushed().tombstones, 3);
  auto removed = a.pulled();
  // Only a lower bound is checked, because removing the deck already takes its children along
  // locally. The counts on the next line settle what is really gone.
  EXPECT_GE(removed.deleted, 1u);
  EXPECT_EQ(a.count("SELECT count(*) FROM decks") + a.count("SELECT count(*) FROM deck_cards"), 0);
  // Deletions stay in the cloud as rows marked with deleted_at, which is how other devices learn
  // of them.
  EXPECT_EQ(cloud_rows(user, "deleted_at IS NOT NULL"), 3);
}

TEST_F(CloudServerOneAccount, DeferredRowsAreRememberedUntilTheirDeckArrives) {
  const auto access = cloud_access(user);
  // A card row whose deck is not in the cloud yet.
  std::vector<cloud::PushRow> rows = {
      {"deck_cards", "card1", "2024-01-01T00:00:00.000Z", std::nullopt,
       cloud::DataJson{{"deck_uid", "deck1"}, {"scryfall_id", "p01"}, {"category", "mainboard"}, {"quantity", 4}}}};
  ASSERT_TRUE(cloud::upsert_rows(access, rows, 0, 1).ok());
  EXPECT_EQ(b.pulled().deferred, 1u);
  // The waiting row is noted in sync_state, so it outlives this pull and does not depend on being
  // downloaded again.
  EXPECT_NE(b.text("SELECT value FROM sync_state WHERE key = 'deferred_rows'"), "");
  // The deck arrives long after the card left the five-second overlap: the remembered card is applied. (The
  // stamp trigger would set the time of the update itself, bringing the card back into the download.)
  server.sql(
      "ALTER TABLE sync_rows DISABLE TRIGGER sync_rows_stamp;"
      "UPDATE sync_rows SET synced_at = synced_at - interval '1 hour' WHERE user_id = '" +
      user +
      "';"
      "ALTER TABLE sync_rows ENABLE TRIGGER sync_rows_stamp;");
  rows = {{"decks", "deck1", "2024-01-01T00:00:00.000Z", std::nullopt,
           cloud::DataJson{{"name", "Late"}, {"format", "modern"}, {"game", "mtg"}, {"created_at", "c"}}}};
  ASSERT_TRUE(cloud::upsert_rows(access, rows, 0, 1).ok());
  // The download itself brings the deck; the card comes from the remembered rows. Together they
  // make two insertions.
  auto got = b.pulled();
  EXPECT_EQ(got.inserted, 2u);
  EXPECT_EQ(got.deferred, 0u);
  EXPECT_EQ(b.count("SELECT quantity FROM deck_cards"), 4);
  // The note is cleared once nothing waits any more, or later pulls would go on trying a row that
  // is already in.
  EXPECT_EQ(b.text("SELECT value FROM sync_state WHERE key = 'deferred_rows'"), "");
}

TEST_F(CloudServerOneAccount, ARowTheTableRefusesIsSkippedNotFatal) {
  const auto access = cloud_access(user);
  // "bad" has no scryfall_id and no added_at, so the table's constraints refuse it. Its neighbour
  // must still arrive although both are applied in the same pull.
  std::vector<cloud::PushRow> rows = {{"collection_items", "bad", "2024-01-01T00:00:00.000Z", std::nullopt,
                                       cloud::DataJson{{"quantity", 1}}},  // NOT NULL
                                      {"collection_items", "good", "2024-01-01T00:00:00.000Z", std::nullopt,
                                       cloud::DataJson{{"scryfall_id", "p02"}, {"quantity", 1}, {"added_at", "x"}}}};
  ASSERT_TRUE(cloud::upsert_rows(access, rows, 0, 2).ok());
  auto got = b.pulled();
  EXPECT_EQ(got.inserted, 1u);
  EXPECT_EQ(got.deferred, 1u);
  EXPECT_EQ(b.count("SELECT count(*) FROM collection_items"), 1);
}

TEST_F(CloudServerOneAccount, TheQuantityRuleOnlyMeetsUnpushedChangesAndConverges) {
  held_by_both("INSERT INTO collection_items (scryfall_id, quantity, added_at) VALUES ('p03', 1, 'x')");
  // An untouched copy takes the cloud's smaller quantity.
  a.exec("UPDATE collection_items SET quantity = 0");
  a.pushed();
  // B has not touched the row since it received it, so 0 simply replaces 1 and no conflict is
  // noted.
  auto plain = b.pulled();
  EXPECT_TRUE(plain.quantity_conflicts.empty());
  EXPECT_EQ(b.count("SELECT quantity FROM collection_items"), 0);
  // Both edit offline: B's larger quantity wins, is noted and travels back to A.
  b.exec("UPDATE collection_items SET quantity = 3, updated_at = '2001-01-01T00:00:00.000Z'");
  a.exec("UPDATE collection_items SET quantity = 1, notes = 'from a'");
  a.pushed();
  // The result is a blend: A's notes, but B's quantity of 3 over the incoming 1.
  auto conflict = b.pulled();
  ASSERT_EQ(conflict.quantity_conflicts.size(), 1u);
  EXPECT_EQ(conflict.quantity_conflicts[0], "collection_items: kept quantity 3 over the incoming 1");
  EXPECT_EQ(b.text("SELECT notes FROM collection_items"), "from a");
  // The blended row matches neither version in the cloud, so it has to be sent even though it came
  // out of a pull.
  EXPECT_EQ(b.pushed().rows, 1);
  auto back = a.pulled();
  EXPECT_EQ(back.updated, 1u);
  EXPECT_EQ(a.count("SELECT quantity FROM collection_items"), 3);
}

TEST_F(CloudServerOneAccount, AVersionKeptOverTheCloudsIsSentAgain) {
  held_by_both("INSERT INTO wishlist_items (scryfall_id, quantity, added_at) VALUES ('p04', 1, 'x')");
  // A's newer edit is pushed; then B pushes an older edit of the same row over it.
  a.exec("UPDATE wishlist_items SET notes = 'newer', updated_at = '2090-01-01T00:00:00.000Z'");
  a.pushed();
  // Both times lie far ahead, so each edit is newer than the row's last sync. The push does not
  // compare times with the cloud: B's older version replaces A's there.
  b.exec("UPDATE wishlist_items SET notes = 'older', updated_at = '2080-01-01T00:00:00.000Z'");
  b.pushed();
  EXPECT_EQ(a.pulled().kept_local, 1u);
  // A's push cursor already stands at this row's time, so the cursor alone would not select it.
  // The version kept during the pull has to be marked for sending again, or the cloud would stay
  // on 'older'.
  EXPECT_EQ(a.pushed().rows, 1);
  b.pulled();
  EXPECT_EQ(b.text("SELECT notes FROM wishlist_items"), "newer");
  EXPECT_EQ(server.sql("SELECT data->>'notes' FROM sync_rows WHERE user_id = '" + user + "'"), "newer\n");
}

// Two devices edit one row within one millisecond: two versions under one time stamp. Every copy settles
// on the version the cloud holds last, with its time, and nothing is left to send.
TEST(CloudServerSync, TwoVersionsUnderOneTimeStampSettleOnTheCloudsOne) {
  auto& server = CloudServer::get();
  const std::string stamp = "2025-01-01T00:00:00.000Z";
  struct Case {
    const char* what;
    bool b_pull_fails;
    std::string kept;
    uint64_t a_updated;
  };
  // On equal time stamps the version in the cloud wins. In the first case B gives up its own name
  // on pulling, so A has nothing to update. In the second, B's push gets there without having seen
  // A's version, and A takes over B's name with one update.
  const Case cases[] = {
      {"B pulls A's version before pushing", false, "from a", 0},
      {"B's pull fails and its push stores its version over A's", true, "from b", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new account and new devices for each case, so the second does not start from the rows of
    // the first.
    const std::string user = server.new_user();
    Device a(user), b(user);
    a.exec("INSERT INTO decks (name, created_at, updated_at) VALUES ('Elves', 'c', 'u')");
    a.pushed();
    b.pulled();
    a.exec("UPDATE decks SET name = 'from a', updated_at = '" + stamp + "'");
    b.exec("UPDATE decks SET name = 'from b', updated_at = '" + stamp + "'");
    a.pushed();
    if (c.b_pull_fails) {
      // The fault is used up by this one pull. B's pull further down succeeds without anything
      // being cleared.
      server.inject({{"match", "synced_at=gt."}, {"status", 500}});
      EXPECT_FALSE(b.pull().ok());
    } else {
      EXPECT_EQ(b.pulled().updated, 1u);
    }
    b.pushed();
    EXPECT_EQ(a.pulled().updated, c.a_updated);
    b.pulled();
    for (Device* d : {&a, &b}) {
      EXPECT_EQ(d->text("SELECT name || ' ' || updated_at FROM decks"), c.kept + " " + stamp);
      // Nothing left to send on either side: a tie that both devices kept re-sending would go back
      // and forth without end.
      EXPECT_EQ(d->pushed().rows, 0);
    }
    EXPECT_EQ(server.sql("SELECT data->>'name' FROM sync_rows WHERE user_id = '" + user + "'"), c.kept + "\n");
  }
}

TEST_F(CloudServerOneAccount, FirstSyncAsksOnceBothSidesHoldRowsAndMergesByNaturalKeys) {
  // Both devices run this same SQL, so they hold equal content under different uids. Only the
  // natural keys can bring the pairs together.
  const char* deck =
      "INSERT INTO decks (name, format, game, created_at, updated_at) VALUES ('Elves', 'commander', 'mtg', "
      "'2024-01-01', 'u');"
      "INSERT INTO deck_cards (deck_id, scryfall_id, category) VALUES (1, 'p05', 'mainboard');"
      "INSERT INTO collection_items (scryfall_id, quantity, foil, added_at) VALUES ('p06', 2, 1, 'x');";
  a.exec(deck);
  a.pushed();
  b.exec(deck);
  // Two local wishlist rows with the same key: the cloud's one stays unmatched (ambiguous).
  b.exec("INSERT INTO wishlist_items (scryfall_id, added_at) VALUES ('p07', 'x'), ('p07', 'y')");
  a.exec("INSERT INTO wishlist_items (scryfall_id, added_at) VALUES ('p07', 'x')");
  a.pushed();
  auto status = cloud::run_first_sync_check(b.app.state(), b.settings, b.token(), user);
  ASSERT_TRUE(status.ok()) << status.error().display();
  // Local: the deck, its card, the collection row and two wishlist rows. Remote: the same first
  // three and one wishlist row.
  EXPECT_EQ(Json(*status).dump(), R"({"first_sync":true,"local_rows":5,"remote_rows":4,"needs_choice":true})");
  auto refused = b.pull();
  ASSERT_FALSE(refused.ok());
  // The expected text is built from the same four values as the status above, so the refusal must
  // report the counts it was based on.
  EXPECT_EQ(refused.error().display(), "invalid input: " + cloud::first_sync_refusal({true, 5, 4, true}));

  auto merged = cloud::run_merge(b.app.state(), b.settings, b.token(), user);
  ASSERT_TRUE(merged.ok()) << merged.error().display();
  // The deck, its card and the collection row find their partner. The cloud's wishlist row could
  // belong to either local one, so it is left unmatched and inserted as a third.
  EXPECT_EQ(merged->matched, 3u);
  EXPECT_EQ(merged->considered, 4u);
  EXPECT_EQ(merged->pulled.kept_local, 3u);
  EXPECT_EQ(merged->pulled.inserted, 1u);
  EXPECT_EQ(b.count("SELECT count(*) FROM decks"), 1);
  EXPECT_EQ(b.count("SELECT count(*) FROM wishlist_items"), 3);
  b.pushed();
  // Three matched rows and three wishlist rows. Had the matched rows kept their old uids, the push
  // would have added them to the cloud a second time.
  EXPECT_EQ(cloud_rows(user), 6);
}

TEST_F(CloudServerOneAccount, FirstSyncOneLocalRowIsAdoptedByOneCloudRowOnly) {
  a.exec(
      "INSERT INTO sealed_items (game, product_id, name, created_at) VALUES ('mtg', 7, 'Box', 'x'), ('mtg', 7, 'Box', "
      "'y')");
  a.pushed();
  // The reverse of the ambiguous case: two cloud rows share the key of a single local row. One of
  // them adopts it and the other is inserted, so both devices end with two boxes.
  b.exec("INSERT INTO sealed_items (game, product_id, name, created_at) VALUES ('mtg', 7, 'Box', 'z')");
  auto merged = cloud::run_merge(b.app.state(), b.settings, b.token(), user);
  ASSERT_TRUE(merged.ok()) << merged.error().display();
  EXPECT_EQ(merged->matched, 1u);
  b.pushed();
  a.pulled();
  EXPECT_EQ(b.count("SELECT count(*) FROM sealed_items"), 2);
  EXPECT_EQ(a.count("SELECT count(*) FROM sealed_items"), 2);
}

TEST_F(CloudServerOneAccount, FirstSyncAnUnreadableCountIsAnErrorNotAnEmptyCloud) {
  a.exec("INSERT INTO collection_items (scryfall_id, added_at) VALUES ('p08', 'x')");
  a.pushed();
  b.exec("INSERT INTO collection_items (scryfall_id, added_at) VALUES ('p09', 'x')");
  // The row count of the first-sync check travels in the Content-Range header. Without it the
  // answer has no count, and reading that as zero would let the push go ahead as if the cloud were
  // empty.
  server.inject({{"match", "select=uid"}, {"stripHeader", "content-range"}});
  auto r = b.push();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "the server answered the first-sync check without a row count");
  EXPECT_EQ(cloud_rows(user), 1);
  // With the choice made, the same push goes through and sends B's row.
  b.keep_both();
  EXPECT_EQ(b.pushed().rows, 1);
}

TEST_F(CloudServerOneAccount, KeepingTheCloudCopyDownloadsFirstAndBacksUpDeckVersions) {
  a.exec("INSERT INTO collection_items (scryfall_id, added_at) VALUES ('p10', 'x')");
  a.pushed();
  // deck_versions is kept apart from the synced tables in the backup file. The history exists only
  // on this device, so discarding the local decks would lose it.
  b.exec(
      "INSERT INTO decks (name, created_at, updated_at) VALUES ('Mine', 'c', 'u');"
      "INSERT INTO deck_versions (deck_id, name, snapshot, created_at) VALUES (1, 'v1', '[]', 'c')");
  // The download fails here, and it has to come before anything is removed or backed up: B's deck
  // is still there afterwards and no backup file exists.
  server.inject({{"match", "synced_at=gt."}, {"status", 500}});
  auto failed = cloud::run_use_cloud_copy(b.app.state(), b.settings, b.token(), user);
  ASSERT_FALSE(failed.ok());
  // rfind with position 0 can match only at the very start, so this tests for a prefix. The rest
  // of the message depends on the server's reply.
  EXPECT_EQ(failed.error().display().rfind("sync pull rejected (500 Internal Server Error)", 0), 0u);
  EXPECT_EQ(b.count("SELECT count(*) FROM decks"), 1);
  EXPECT_TRUE(b.backups().empty());

  auto kept = cloud::run_use_cloud_copy(b.app.state(), b.settings, b.token(), user);
  ASSERT_TRUE(kept.ok()) << kept.error().display();
  EXPECT_EQ(kept->inserted, 1u);
  EXPECT_EQ(b.count("SELECT count(*) FROM decks"), 0);
  // Rows removed to make room for the cloud copy must not leave tombstones, or the next push would
  // send them as deletions.
  EXPECT_EQ(b.count("SELECT count(*) FROM sync_tombstones"), 0);
  auto files = b.backups();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].filename().string().find("-before-keeping-cloud-copy.json"), std::string::npos);
  std::ifstream in(files[0]);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = *parse_json(text);
  EXPECT_EQ(doc["kind"], "local");
  EXPECT_EQ(doc["deck_versions"][0]["name"], "v1");
  EXPECT_EQ(doc["tables"]["decks"][0]["name"], "Mine");
  // All seven synced tables are listed, also those that held no rows.
  EXPECT_EQ(doc["tables"].size(), 7u);
  // The backup is a plain file in the data folder, so the access token must not end up in it.
  EXPECT_EQ(text.find(b.token()), std::string::npos);
}

TEST_F(CloudServerOneAccount, EraseAndAccountDeletionBackUpTheCloudFirst) {
  a.exec("INSERT INTO collection_items (scryfall_id, added_at) VALUES ('p11', 'x')");
  a.pushed();
  // The commands of a build without the service's settings refuse plainly.
  EXPECT_EQ(a.app.fails("sync_erase_cloud", {{"accessToken", a.token()}, {"userId", user}}),
            "cloud sync is not configured for this build");
  ASSERT_TRUE(cloud::run_erase_cloud(a.app.state(), a.settings, a.token(), user).ok());
  EXPECT_EQ(cloud_rows(user), 0);
  // Erasing concerns the cloud copy only; the device keeps its rows.
  EXPECT_EQ(a.count("SELECT count(*) FROM collection_items"), 1);
  // Puts the local row back into the cloud, so the second erasure has something to save and writes
  // a second file.
  a.keep_both();
  a.pushed();
  ASSERT_TRUE(cloud::run_erase_cloud(a.app.state(), a.settings, a.token(), user).ok());
  auto files = a.backups();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[1].filename().string().find("-before-erasing-cloud"), std::string::npos);

  a.keep_both();
  a.pushed();
  // A backup that cannot be written stops the deletion.
  server.inject({{"match", "synced_at=gt."}, {"drop", true}});
  auto refused = cloud::run_account_delete(a.app.state(), a.settings, a.token(), user);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display().rfind("the safety backup of the cloud copy could not be written", 0), 0u);
  // The account must still exist after the refusal; the repeated call below, with no fault in its
  // way, removes it together with its rows.
  EXPECT_EQ(server.sql("SELECT count(*) FROM auth.users WHERE id = '" + user + "'"), "1\n");
  ASSERT_TRUE(cloud::run_account_delete(a.app.state(), a.settings, a.token(), user).ok());
  EXPECT_EQ(server.sql("SELECT count(*) FROM auth.users WHERE id = '" + user + "'"), "0\n");
  EXPECT_EQ(cloud_rows(user), 0);
}

TEST(CloudServerAccess, AccountsSeeOnlyTheirOwnRowsAndServiceAnswersVary) {
  auto& server = CloudServer::get();
  const std::string alice = server.new_user(), bob = server.new_user();
  Device a(alice), b(bob);
  a.exec("INSERT INTO collection_items (scryfall_id, added_at) VALUES ('p12', 'x')");
  a.pushed();
  EXPECT_EQ(b.pulled().inserted, 0u);
  // Bob writing under Alice's id is refused by row-level security.
  auto as_bob = cloud_access(bob);
  // The token remains Bob's and only the claimed user id changes, so the server has to decide by
  // the token.
  as_bob.user_id = alice;
  std::vector<cloud::PushRow> rows = {
      {"decks", "x", "2024-01-01T00:00:00.000Z", std::nullopt, cloud::DataJson::object()}};
  auto refused = cloud::upsert_rows(as_bob, rows, 0, 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display().rfind("sync push rejected (403 Forbidden): ", 0), 0u);
  // 42501 is PostgreSQL's code for insufficient privilege, which shows that the database refused
  // the row and not the gateway.
  EXPECT_NE(refused.error().display().find("42501"), std::string::npos);
  EXPECT_TRUE(cloud::delete_cloud_rows(as_bob).ok());  // 204, and nothing of Alice's goes
  EXPECT_EQ(cloud_rows(alice), 1);
  // An expired token: 401 PGRST301.
  auto expired = cloud_access(alice);
  expired.access_token = server.token(alice, -60);
  auto pull = cloud::fetch_remote_rows(expired, cloud::kEpochCursor);
  ASSERT_FALSE(pull.ok());
  EXPECT_EQ(pull.error().display().rfind("sync pull rejected (401 Unauthorized): ", 0), 0u);
  EXPECT_NE(pull.error().display().find("PGRST301"), std::string::npos);
  // Without the function the deletion names the document to follow (404 PGRST202).
  server.sql(
      "ALTER FUNCTION public.delete_own_account() RENAME TO delete_own_account_off; NOTIFY pgrst, 'reload schema';");
  Status missing;
  // The schema reload runs in the background after NOTIFY, so the first calls may still meet the
  // old schema and fail with another message. No call can delete the account meanwhile, as the
  // function has already been renamed.
  for (int i = 0; i < 200; ++i) {
    missing = cloud::call_delete_own_account(cloud_access(alice));
    if (!missing.ok() && missing.error().display().find("docs/ACCOUNTS.md") != std::string::npos) break;
  }
  // The name is restored before the next ASSERT. That one could leave the test early, and every
  // later account deletion would then find the function missing.
  server.sql(
      "ALTER FUNCTION public.delete_own_account_off() RENAME TO delete_own_account; NOTIFY pgrst, 'reload schema';");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(
      missing.error().display(),
      "This project has no delete_own_account function yet. See docs/ACCOUNTS.md for the SQL to run once in Supabase.");
  // Signed-out and unsafe arguments never reach the server.
  for (const char* token : {"   ", "abc\r\nX-Injected: 1"}) {
    auto r = cloud::run_pull(a.app.state(), a.settings, token, alice);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "invalid input: Sign in before syncing.");
  }
  EXPECT_EQ(a.app.fails("account_delete", {{"accessToken", "t"}, {"userId", " "}}), "invalid input: Sign in first.");
}

TEST(CloudServerAccess, AnotherAccountStartsItsOwnFirstSync) {
  auto& server = CloudServer::get();
  const std::string alice = server.new_user(), bob = server.new_user();
  Device a(alice), other(bob);
  other.exec("INSERT INTO collection_items (scryfall_id, added_at) VALUES ('p13', 'x')");
  other.pushed();
  a.exec("INSERT INTO collection_items (scryfall_id, added_at) VALUES ('p14', 'x')");
  a.pushed();
  // Makes sure that a cursor from Alice's account is really present; otherwise the refusal below
  // would say nothing about switching accounts.
  EXPECT_NE(a.text("SELECT value FROM sync_state WHERE key = 'push_cursor'"), "");
  a.user = bob;
  // Progress made under Alice must not count for Bob. With rows on both sides this is a first sync
  // again, so the pull is refused and A's row stays out of Bob's account.
  auto r = a.pull();
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().display().find("Choose which copy to keep first."), std::string::npos);
  EXPECT_EQ(cloud_rows(bob), 1);
}

TEST_F(CloudServerOneAccount, FailedDownloadsChangeNothing) {
  for (int i = 0; i < 30; ++i) a.exec("INSERT INTO collection_items (scryfall_id, added_at) VALUES ('p15', 'x')");
  a.pushed();
  struct Case {
    Json fault;
    std::string prefix;
  };
  // Each case pairs a fault with the start of the message it must produce. The first body is
  // longer than the message may quote, so the cut can be checked below.
  const Case cases[] = {
      {{{"match", "synced_at=gt."}, {"status", 500}, {"body", std::string(400, 'e')}},
       "sync pull rejected (500 Internal Server Error): "},
      {{{"match", "synced_at=gt."}, {"status", 401}, {"body", R"({"code":"PGRST301"})"}},
       "sync pull rejected (401 Unauthorized): "},
      {{{"match", "synced_at=gt."}, {"drop", true}}, "sync pull could not reach the server: "},
      {{{"match", "/rest/v1/sync_rows?on_conflict"}, {"status", 500}},
       "sync push rejected (500 Internal Server Error): "},
  };
  b.exec("INSERT INTO collection_items (scryfall_id, added_at) VALUES ('p16', 'x')");
  // B has a row of its own, so without this choice the first-sync refusal would come before any of
  // the faults.
  b.keep_both();
  for (const auto& c : cases) {
    server.inject(c.fault);
    std::string error;
    // The expected message also decides which job to run: the push for the last case, the pull for
    // the others.
    if (c.prefix.rfind("sync push", 0) == 0) {
      auto r = b.push();
      if (!r.ok()) error = r.error().display();
    } else {
      auto r = b.pull();
      if (!r.ok()) error = r.error().display();
    }
    EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << error;
    // This applies to the first case alone: of the 400 characters in the body, 300 are quoted
    // after the prefix.
    if (c.prefix.find("500") != std::string::npos && c.prefix.rfind("sync pull", 0) == 0) {
      EXPECT_EQ(error.size(), c.prefix.size() + 300);
    }
    EXPECT_EQ(b.count("SELECT count(*) FROM collection_items"), 1);
    EXPECT_EQ(b.count("SELECT count(*) FROM sync_applied"), 0);
  }
  // All 30 rows still arrive, so none of the failed attempts moved the pull cursor or left a fault
  // behind.
  EXPECT_EQ(b.pulled().inserted, 30u);
}

TEST_F(CloudServerOneAccount, APullKilledMidwayLeavesTheDatabaseWholeAndTheNextOneFinishes) {
  std::string rows;
  for (int i = 0; i < 1001; ++i) rows += std::string(rows.empty() ? "" : ",") + "('p17', 'x')";
  a.exec("INSERT INTO collection_items (scryfall_id, added_at) VALUES " + rows);
  a.pushed();
  b.exec("INSERT INTO decks (name, created_at, updated_at) VALUES ('Kept', 'c', 'u')");
  b.keep_both();
  {
    // The account is bound before the state is read, so that the binding done by a pull does not
    // show up as a difference later. The braces end the lock before the next query asks for the
    // connection.
    auto db = *b.app.state().db.lock();
    ASSERT_TRUE(cloud::bind_account(*db, user).ok());
  }
  const std::string state_before = b.text("SELECT group_concat(key || '=' || value, ';') FROM sync_state");

  // The pull runs in a process of its own; the gateway keeps its second page waiting, and the process is
  // killed there, with the first page already in its hands.
  server.clear_requests();
  server.inject({{"match", "synced_at=gt."}, {"skip", 1}, {"hold", true}});
  std::vector<std::string> args = {
      TALLOWMERE_CLOUD_PULL_PROGRAM, b.app.data_dir().string(), b.settings.api, b.settings.anon_key, b.token(), user};
  // argv holds pointers into the strings of `args`, so that vector must not change until the
  // process is started. The list ends with a null pointer, as posix_spawn requires.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns an error number rather than setting errno; 0 means the process was
  // started.
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  const bool reached = server.wait_for_request(held_request);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Released only after the process is dead and collected. Any earlier, the second page would get
  // through and the pull could finish.
  server.release();
  ASSERT_TRUE(reached) << "the pull never asked for its second page";
  // Confirms that the process died by the signal. Had it ended by itself, the checks below would
  // not describe an interrupted pull.
  EXPECT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(b.text("PRAGMA integrity_check"), "ok");
  // The first page had been received, yet none of it is stored: the pull writes nothing to the
  // tables while pages are still missing.
  EXPECT_EQ(b.count("SELECT count(*) FROM collection_items"), 0);
  EXPECT_EQ(b.count("SELECT count(*) FROM sync_applied"), 0);
  EXPECT_EQ(b.text("SELECT name FROM decks"), "Kept");
  // No cursor has moved, so the next pull starts from the beginning and receives all 1001 rows.
  EXPECT_EQ(b.text("SELECT group_concat(key || '=' || value, ';') FROM sync_state"), state_before);

  auto got = b.pulled();
  EXPECT_EQ(got.inserted, 1001u);
  EXPECT_EQ(b.count("SELECT count(*) FROM collection_items"), 1001);
  EXPECT_EQ(b.text("SELECT name FROM decks"), "Kept");
  EXPECT_EQ(b.pushed().rows, 1);  // the deck, and nothing it received
}

// A second cloud job waits for the running one: it sends nothing until the first has ended.
TEST_F(CloudServerOneAccount, OneCloudJobRunsAtATime) {
  a.exec("INSERT INTO collection_items (scryfall_id, added_at) VALUES ('p18', 'x')");
  // Minted ahead so that the token's own request stays out of the log, and so that the two threads
  // below only read the device's cache.
  a.token();
  server.clear_requests();
  server.inject({{"match", "/rest/v1/sync_rows"}, {"method", "GET"}, {"hold", true}});
  Result<cloud::SyncSummary> pulled = AppError::message("not run");
  Result<cloud::PushSummary> pushed = AppError::message("not run");
  std::thread first([&] { pulled = a.pull(); });
  // The push starts only after the pull is known to be held, which settles which job comes first.
  const bool held = server.wait_for_request(held_request);
  std::thread second([&] { pushed = a.push(); });
  bool waiting = false;
  // Polls for up to ten seconds until the push is reported as waiting, so a run without any
  // queueing ends as a failed check and not as a hang.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !waiting && std::chrono::steady_clock::now() < until; std::this_thread::yield()) {
    waiting = cloud::cloud_jobs_waiting() == 1;
  }
  // Taken while the pull is still held. The single entry expected is the pull's own request; a
  // second would mean that the push had not waited.
  const size_t sent_meanwhile = server.requests().size();
  server.release();
  first.join();
  second.join();
  ASSERT_TRUE(held);
  EXPECT_TRUE(waiting);
  EXPECT_EQ(sent_meanwhile, 1u);
  ASSERT_TRUE(pulled.ok()) << pulled.error().display();
  ASSERT_TRUE(pushed.ok()) << pushed.error().display();
  EXPECT_EQ(pushed->rows, 1);
  // The push (its only POST) came after every request of the pull.
  auto log = server.requests();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back()["method"], "POST");
  EXPECT_EQ(requests_matching("POST", "/rest/v1/sync_rows"), 1);
  EXPECT_EQ(cloud::cloud_jobs_waiting(), 0u);
}

// Two devices on one account, random edits and syncs with random faults; in the end both devices and the
// cloud hold the same rows.
TEST(CloudServerConvergence, RandomEditsAndSyncsConverge) {
  auto& server = CloudServer::get();
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (set TALLOWMERE_CLOUD_SEED to replay)");
  const char* replay = std::getenv("TALLOWMERE_CLOUD_SEED");
  std::mt19937 rng(replay ? static_cast<unsigned>(std::stoul(replay)) : seed);
  const std::string user = server.new_user();
  // Both devices are on the same account, and each runs on its own data folder.
  Device dev[2] = {Device(user), Device(user)};
  for (auto& d : dev) d.keep_both();
  // Gives 0 to n - 1. The plain remainder depends on nothing but the generator, whose sequence the
  // standard fixes, whereas the standard distributions may differ between libraries and would
  // break replaying a seed.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto card = [&] {
    char id[8];
    std::snprintf(id, sizeof id, "p%02d", pick(40));
    return std::string(id);
  };
  // One row of a table, chosen by the seed rather than by SQLite, so a seed replays the same edits.
  auto any = [&](const std::string& table) {
    // The large random number is reduced by the current row count inside SQL: with 3 rows, 10
    // gives offset 1, the second row in id order. For an empty table max() keeps the divisor at 1,
    // no row is found, and the edit does nothing.
    return "SELECT id FROM " + table + " ORDER BY id LIMIT 1 OFFSET " + std::to_string(pick(1 << 20)) +
           " % max(1, (SELECT count(*) FROM " + table + "))";
  };
  for (int round = 0; round < 200; ++round) {
    Device& d = dev[pick(2)];
    // 0 to 7 are edits; 8 and 9 fall through to the default and sync, so about one round in five
    // exchanges rows.
    switch (pick(10)) {
      case 0:
        d.exec("INSERT INTO collection_items (scryfall_id, quantity, added_at) VALUES ('" + card() + "', " +
               std::to_string(1 + pick(4)) + ", 'x')");
        break;
      case 1: d.exec("DELETE FROM collection_items WHERE id IN (" + any("collection_items") + ")"); break;
      case 2:
        d.exec("UPDATE collection_items SET quantity = " + std::to_string(pick(6)) + " WHERE id IN (" +
               any("collection_items") + ")");
        break;
      case 3:
        d.exec("INSERT INTO decks (name, created_at, updated_at) VALUES ('D" + std::to_string(round) + "', 'c', 'u')");
        break;
      case 4:
        // Written as INSERT ... SELECT, so that no card is added while the device has no deck.
        d.exec("INSERT INTO deck_cards (deck_id, scryfall_id, quantity) SELECT id, '" + card() +
               "', 1 FROM decks WHERE id IN (" + any("decks") + ")");
        break;
      case 5: d.exec("DELETE FROM decks WHERE id IN (" + any("decks") + ")"); break;
      case 6: d.exec("UPDATE decks SET name = name || '+' WHERE id IN (" + any("decks") + ")"); break;
      case 7: d.exec("INSERT INTO wishlist_items (scryfall_id, added_at) VALUES ('" + card() + "', 'x')"); break;
      default: {
        if (pick(4) == 0) {
          Json fault = {{"match", pick(2) ? "synced_at=gt." : "on_conflict"}};
          if (pick(2)) fault["status"] = 500;
          else fault["drop"] = true;
          server.inject(fault);
        }
        // The results are ignored on purpose: a sync that fails halfway is one of the situations
        // the devices must recover from.
        auto r1 = d.pull();
        auto r2 = d.push();
        (void)r1;
        (void)r2;
        // A fault may not have been met, for example one for the upload when there was nothing to
        // push. It must not carry over into a later round.
        server.clear_faults();
      }
    }
  }
  server.clear_faults();
  // One pass is not enough: the first device pulls before the second has pushed, and a version
  // kept during a pull has to travel back again. After three passes nothing should be on its way
  // any more.
  for (int pass = 0; pass < 3; ++pass) {
    for (auto& d : dev) {
      d.pulled();
      d.pushed();
    }
  }
  // Rows are compared by uid and deck_uid, because local ids differ between the devices. The inner
  // ORDER BY gives both texts the same order.
  const char* views[] = {
      "SELECT group_concat(uid || ':' || scryfall_id || ':' || quantity, ',') FROM (SELECT * FROM collection_items "
      "ORDER BY uid)",
      "SELECT group_concat(uid || ':' || name, ',') FROM (SELECT * FROM decks ORDER BY uid)",
      "SELECT group_concat(uid || ':' || deck_uid || ':' || scryfall_id, ',') FROM (SELECT * FROM deck_cards ORDER BY "
      "uid)",
      "SELECT group_concat(uid || ':' || scryfall_id, ',') FROM (SELECT * FROM wishlist_items ORDER BY uid)",
  };
  for (const char* view : views) EXPECT_EQ(dev[0].text(view), dev[1].text(view)) << view;
  // deck_categories has to be included although no edit above writes to it, since cloud_rows()
  // counts the live rows of every table.
  const int64_t live = dev[0].count(
      "SELECT (SELECT count(*) FROM collection_items) + (SELECT count(*) FROM decks) + "
      "(SELECT count(*) FROM deck_cards) + (SELECT count(*) FROM wishlist_items) + "
      "(SELECT count(*) FROM deck_categories)");
  EXPECT_EQ(cloud_rows(user, "deleted_at IS NULL"), live);
}

}  // namespace
}  // namespace tcg::test
