// The pure parts of cloud sync: the time form, the row model, the cursor rules, the wire readers and the
// status texts.
#include <gtest/gtest.h>

#include <cmath>

#include "cloud/pull.hpp"
#include "cloud/push.hpp"
#include "cloud/rest_client.hpp"
#include "support/temp_db.hpp"

namespace tcg::cloud {
namespace {

// Exercises the helpers of cloud sync that need no service: texts go in, and cursors, rows,
// messages or errors come out. A migrated temporary database supplies the connection for the time,
// cursor and row checks; the other tests work on plain values. Most tests run a table of cases and
// print the input on a mismatch. The page reader is also joined with the page writer, so what one
// prints the other must take back.
TEST(CloudRowModel, NormalisesTimesToTheSyncForm) {
  auto db = test::TempDb::migrated();
  struct Case {
    const char* in;
    const char* out;
  };
  // An offset is folded into UTC (12:00 at +02:00 becomes 10:00Z), a missing zone counts as UTC,
  // and the fraction ends up with exactly three digits. Text that is no time comes back unchanged
  // instead of failing.
  const Case cases[] = {
      {"2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00.000Z"},
      {"2024-05-01", "2024-05-01T00:00:00.000Z"},
      {"2024-05-01 10:00:00", "2024-05-01T10:00:00.000Z"},
      {"2024-05-01T10:00:03.25+00:00", "2024-05-01T10:00:03.250Z"},
      {"2024-05-01T10:00:03.123456Z", "2024-05-01T10:00:03.123Z"},
      {"not a time", "not a time"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_timestamp(db.conn, c.in), c.out) << c.in;
  // The download starts five seconds before the cursor, so 10:00:03.250 gives 09:59:58.250, and
  // even the epoch cursor goes back into 1969. Unlike the normaliser, this helper answers an
  // unreadable time with an error.
  EXPECT_EQ(*download_point(db.conn, "2024-05-01T10:00:03.250Z"), "2024-05-01T09:59:58.250Z");
  EXPECT_EQ(*download_point(db.conn, kEpochCursor), "1969-12-31T23:59:55.000Z");
  EXPECT_FALSE(download_point(db.conn, "yesterday").ok());
}

TEST(CloudRowModel, ReadsThePushCursor) {
  auto db = test::TempDb::migrated();
  EXPECT_EQ(*read_push_cursor(db.conn), (std::pair<std::string, std::string>{std::string(kEpochCursor), ""}));
  // A stored time is handed back exactly as it was written, here without the "T" and the zone,
  // together with its uid.
  db.exec("INSERT INTO sync_state VALUES ('push_cursor', '2024-05-01 10:00:00'), ('push_cursor_uid', 'u1')");
  EXPECT_EQ(*read_push_cursor(db.conn), (std::pair<std::string, std::string>{"2024-05-01 10:00:00", "u1"}));
  // A cursor far in the future is not kept: the time read is an earlier one, and the uid that
  // belonged to the old time is dropped with it.
  db.exec("UPDATE sync_state SET value = '2999-01-01T00:00:00.000Z' WHERE key = 'push_cursor'");
  auto future = *read_push_cursor(db.conn);
  EXPECT_LT(future.first, "2999");
  EXPECT_EQ(future.second, "");
}

TEST(CloudRowModel, TurnsRowsIntoJsonAndBack) {
  auto db = test::TempDb::migrated();
  // The columns cover what must not travel: id, uid, updated_at and the excluded deck_id leave no
  // key, nor does the blob f. The overflowing 1e999 is infinity, which JSON cannot express, so c
  // becomes null.
  auto st = *db.conn.prepare(
      "SELECT 1 AS id, 'u' AS uid, 'x' AS updated_at, NULL AS a, 7 AS b, 1e999 AS c, "
      "2.5 AS d, 'text' AS e, x'00ff' AS f, CAST(x'ff41' AS TEXT) AS g, 9 AS deck_id");
  ASSERT_TRUE(*st.step());
  std::vector<std::string> names;
  for (int i = 0; i < st.column_count(); ++i) names.push_back(st.column_name(i));
  DataJson data = *row_to_json(st, names, {"deck_id"});
  // The byte ff is not valid UTF-8 and turns into the replacement character, while the A after it
  // stays. The literal is split before that A because it would otherwise be read as one more hex
  // digit of the escape.
  EXPECT_EQ(data.dump(),
            "{\"a\":null,\"b\":7,\"c\":null,\"d\":2.5,\"e\":\"text\",\"g\":\"\xEF\xBF\xBD"
            "A\"}");

  struct Case {
    const char* json;
    SqlValue value;
  };
  // SQL has no boolean, so true and false become 1 and 0. An integer above the signed 64-bit range
  // falls back to a double, and arrays and objects are kept as compact JSON text.
  const Case cases[] = {
      {"null", db::Null{}},
      {"true", int64_t{1}},
      {"false", int64_t{0}},
      {"9223372036854775807", int64_t{INT64_MAX}},
      {"18446744073709551615", 18446744073709551615.0},
      {"1.5", 1.5},
      {"\"s\"", std::string("s")},
      {"[1,2]", std::string("[1,2]")},
      {"{\"a\":1}", std::string("{\"a\":1}")},
  };
  for (const auto& c : cases) {
    // The kind of value is compared before the value, so an integer that arrived as a double fails
    // even when the numbers agree.
    SqlValue got = json_to_sql_value(*parse_json(c.json));
    EXPECT_EQ(got.index(), c.value.index()) << c.json;
    if (got.index() == 1) {
      EXPECT_EQ(std::get<1>(got), std::get<1>(c.value)) << c.json;
    }
    if (got.index() == 2) {
      EXPECT_EQ(std::get<2>(got), std::get<2>(c.value)) << c.json;
    }
    if (got.index() == 3) {
      EXPECT_EQ(std::get<3>(got), std::get<3>(c.value)) << c.json;
    }
  }
}

TEST(CloudRowModel, ReadsRemotePagesStrictly) {
  // The unknown user_id is ignored, and the absent deleted_at and data read as null; the fields
  // missing here are therefore optional, unlike synced_at below.
  auto page = read_remote_page(R"([{"table_name":"decks","uid":"a","updated_at":"t","synced_at":"s","user_id":"x"}])");
  ASSERT_TRUE(page.ok());
  EXPECT_FALSE((*page)[0].deleted_at);
  EXPECT_TRUE(row_data((*page)[0]).is_null());
  struct Case {
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {R"([{"table_name":"decks","uid":"a","updated_at":"t"}])", "missing field `synced_at`"},
      {R"([{"table_name":"decks","uid":"a","uid":"b","updated_at":"t","synced_at":"s"}])", "duplicate field `uid`"},
      {R"([{"table_name":1,"uid":"a","updated_at":"t","synced_at":"s"}])", "expected a string"},
      {R"({"rows":[]})", "expected a sequence"},
      {R"([{"table_name":"decks","uid":"a","updated_at":"t","synced_at":"s"})", "EOF while parsing a list"},
      {R"([{"table_name":"decks","uid":"a","updated_at":"t","synced_at":"s"}] [])", "trailing characters"},
      {R"([{"table_name":"decks","uid":"a","updated_at":"t","synced_at":"s"},])", "parse error"},
  };
  // Brackets, braces and commas inside texts are the texts' own; what the rows' text writes reads back.
  auto tricky = read_remote_page(
      R"( [ {"table_name":"d],{\"","uid":"a\\","updated_at":"t","synced_at":"s","data":{"n":[1,{"b":"}"}]}} ,)"
      R"({"table_name":"x","uid":"b","updated_at":"t","synced_at":"s","deleted_at":"t"} ] )");
  ASSERT_TRUE(tricky.ok()) << tricky.error().detail();
  ASSERT_EQ(tricky->size(), 2u);
  EXPECT_EQ((*tricky)[0].table_name, "d],{\"");
  // Data stays JSON text inside the row, while table_name above has had its escapes decoded.
  EXPECT_EQ((*tricky)[0].data, R"({"n":[1,{"b":"}"}]})");
  // These pointers refer into the page, so tricky has to outlive them.
  std::vector<const RemoteRow*> both = {&(*tricky)[0], &(*tricky)[1]};
  auto again = read_remote_page(remote_rows_text(both));
  ASSERT_TRUE(again.ok()) << again.error().detail();
  ASSERT_EQ(again->size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(remote_rows_text({&(*again)[i]}), remote_rows_text({both[i]}));
  }
  EXPECT_EQ((*again)[1].deleted_at, "t");
  for (const auto& c : cases) {
    auto bad = read_remote_page(c.body);
    ASSERT_FALSE(bad.ok()) << c.body;
    EXPECT_NE(bad.error().detail().find(c.error), std::string::npos) << bad.error().detail();
  }
}

TEST(CloudRowModel, StatusTextsCountsAndCuts) {
  EXPECT_EQ(status_text(409), "409 Conflict");
  EXPECT_EQ(status_text(401), "401 Unauthorized");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
  // The cut counts characters, not bytes: two of these letters take four bytes in UTF-8.
  EXPECT_EQ(first_chars("äöüß", 2), "äö");
  EXPECT_EQ(first_chars(std::string(500, 'x'), 300).size(), 300u);
  struct Case {
    const char* header;
    std::optional<uint64_t> total;
  };
  // The total is what follows the slash; spaces around it and a leading plus are accepted. A star,
  // a missing slash, a number beyond 64 bits or a stray control character gives no total rather
  // than a wrong one.
  const Case cases[] = {{"0-0/42", 42},
                        {"*/0", 0},
                        {" 0-0 / +7 ", 7},
                        {"0-0/*", std::nullopt},
                        {"42", std::nullopt},
                        {"0-0/99999999999999999999", std::nullopt},
                        {"0-0/4\x01", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(content_range_total(c.header), c.total) << c.header;
  EXPECT_EQ(push_event_text(3, 0), "sent 3 change(s)");
  EXPECT_EQ(push_event_text(0, 2), "sent 2 deletion(s)");
  EXPECT_EQ(push_event_text(3, 2), "sent 3 change(s) and 2 deletion(s)");
  SyncSummary s;
  EXPECT_EQ(pull_event_text(s), "nothing new");
  s.inserted = 3;
  s.deleted = 1;
  EXPECT_EQ(pull_event_text(s), "received 3 new, 1 removed");
}

TEST(CloudRowModel, RefusesAddressesThatWouldExposeTheToken) {
  EXPECT_EQ(*checked_base_address("https://p.supabase.co//"), "https://p.supabase.co");
  EXPECT_EQ(*checked_base_address("http://127.0.0.1:5/cloud/"), "http://127.0.0.1:5/cloud");
  EXPECT_TRUE(checked_base_address("http://localhost:8080").ok());
  EXPECT_EQ(checked_base_address("http://example.com").error().display(),
            "the cloud service address must use https: http://example.com");
  EXPECT_FALSE(checked_base_address("http://127.0.0.1.evil.com").ok());
  EXPECT_EQ(checked_base_address("").error().display(), "cloud sync is not configured for this build");
}

TEST(CloudRowModel, PutsDeckChildrenAfterEveryOtherRow) {
  std::vector<RemoteRow> rows;
  for (const char* t : {"deck_cards", "decks", "games", "collection_items", "deck_categories", "decks"}) {
    // The uid is the row's position in the list, which makes the resulting order readable as
    // digits.
    rows.push_back({t, std::to_string(rows.size()), "", "", std::nullopt, "null"});
  }
  std::string order;
  for (const RemoteRow* r : parents_first(rows)) order += r->uid;
  // The decks and the collection item (1, 3, 5) come first, then the deck card, the game and the
  // category (0, 2, 4). Within both groups the order of arrival is kept.
  EXPECT_EQ(order, "135024");
}

}  // namespace
}  // namespace tcg::cloud
