// The newest-printing table.
#include "db/derived_tables.hpp"

#include <gtest/gtest.h>

#include "support/temp_db.hpp"

namespace tcg {
namespace {

using test::TempDb;

TEST(DefaultPrinting, NewestDateThenGreatestIdThenUndated) {
  TempDb db = TempDb::migrated();
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name) VALUES ('a', 'A'), ('b', 'B'), ('c', 'C');
    INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at) VALUES
      ('a1', 'a', 'A', '2020-01-01'), ('a2', 'a', 'A', '2022-05-01'), ('a0', 'a', 'A', NULL),
      ('b1', 'b', 'B', '2021-01-01'), ('b9', 'b', 'B', '2021-01-01'), ('b5', 'b', 'B', '2021-01-01'),
      ('c1', 'c', 'C', NULL), ('c2', 'c', 'C', NULL);
    INSERT INTO default_printing (oracle_id, scryfall_id) VALUES ('gone', 'x');
  )sql");
  ASSERT_TRUE(db::rebuild_default_printing(db.conn).ok());
  EXPECT_EQ(db.query_text("SELECT group_concat(oracle_id || '=' || scryfall_id, ',') FROM "
                          "(SELECT * FROM default_printing ORDER BY oracle_id)"),
            "a=a2,b=b9,c=c2");
}

}  // namespace
}  // namespace tcg
