/*
 * Keeps marketplace messages in SQLite and writes a seller's answer itself. Typed text goes
 * through message_body first, and its result goes to store_message, which writes one row, or two
 * when the recipient is a seller. read_conversations and count_unread_messages derive their unread
 * numbers from those same rows, and read_thread is what brings the numbers down. The cached
 * statements belong to the connection and are used again by later calls.
 */
#include "market/messages.hpp"

#include "base/text.hpp"
#include "db/read_columns.hpp"

namespace tcg {

void to_json(Json& j, const MarketMessage& m) {
  write_record(j, "id", m.id, "from_me", m.from_me, "body", m.body, "read", m.read, "created_at", m.created_at);
}

void to_json(Json& j, const Conversation& c) {
  write_record(j, "other_user_id", c.other_user_id, "other_name", c.other_name, "last_body", c.last_body, "last_at",
               c.last_at, "unread", c.unread);
}

Result<std::string> message_body(std::string_view body) {
  std::string_view trimmed = unicode::trim(body);
  if (trimmed.empty()) return AppError::invalid_input("message body is empty");
  // The trimmed view still points into the caller's text, so the result is a copy of its own.
  return std::string(trimmed);
}

namespace {

// Which canned reply a seller sends; the first when the database cannot draw a number.
size_t canned_reply_index(db::Connection& conn) {
  // The remainder is taken inside ABS because SQLite's ABS fails on the smallest 64-bit integer,
  // which RANDOM() can return. A draw of -7 gives -2 and then 2. The modulo by the array's size
  // below keeps the index in range even if the list becomes shorter than five.
  auto drawn = db::query_int(conn, "SELECT ABS(RANDOM() % 5)");
  return drawn.ok() ? static_cast<size_t>(*drawn % static_cast<int64_t>(kCannedSellerReplies.size())) : 0;
}

}  // namespace

Status store_message(db::Connection& conn, int64_t user, int64_t recipient, std::optional<int64_t> order_id,
                     const std::string& body, const std::string& now) {
  TCG_ASSIGN(db::Statement * insert,
             conn.cached("INSERT INTO messages (sender_id, recipient_id, order_id, body, read, created_at) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  // Written with read = 1, so it adds nothing to the recipient's unread count. The same statement
  // runs again below with sender and recipient swapped.
  TCG_TRY(insert->execute(user, recipient, order_id, body, int64_t{1}, now));

  // A seller check that fails sends no reply: the user's message is stored, and the answer is a nicety.
  TCG_ASSIGN(db::Statement * seller, conn.cached("SELECT 1 FROM seller_profiles WHERE user_id = ?1 LIMIT 1"));
  seller->bind(1, recipient);
  auto is_seller = seller->step();
  // Reset before the result is judged, so that no path leaves this select open on its row while
  // the reply is inserted.
  seller->reset();
  if (!is_seller.ok() || !*is_seller) return ok();

  const std::string reply(kCannedSellerReplies[canned_reply_index(conn)]);
  // The reply keeps the order_id of the message and raises the user's unread count by one until
  // read_thread runs for this pair.
  return insert->execute(recipient, user, order_id, reply, int64_t{0}, now + "1");
}

Result<int64_t> listing_seller_user(db::Connection& conn, int64_t listing_id) {
  TCG_ASSIGN(db::Statement * st,
             conn.cached("SELECT sp.user_id FROM marketplace_listings l JOIN seller_profiles sp ON sp.id = l.seller_id "
                         "WHERE l.id = ?1"));
  st->bind(1, listing_id);
  TCG_ASSIGN(bool found, st->step());
  if (!found) return AppError::invalid_input("this listing has no seller to message (it may be your own)");
  // The column is read before the reset, since SQLite's column values belong to the current row.
  TCG_ASSIGN(int64_t seller, st->read_int(0));
  st->reset();
  return seller;
}

// The query first names the other party of each row, so a message from 1 to 7 and one from 7 to 1
// both fall into user 1's group 7. Only the row with newness 1 passes its body to MAX and the
// others pass NULL, so MAX returns the newest body, or NULL when that body is NULL.
Result<std::vector<Conversation>> read_conversations(db::Connection& conn, int64_t user) {
  // The newest body of a conversation is its row with the greatest created_at (the latest id of equals).
  TCG_ASSIGN(db::Statement * st, conn.cached(R"sql(
    WITH mine AS (
      SELECT id, CASE WHEN sender_id = ?1 THEN recipient_id ELSE sender_id END AS other, body, created_at,
             CASE WHEN recipient_id = ?1 AND read = 0 THEN 1 ELSE 0 END AS unread,
             ROW_NUMBER() OVER (PARTITION BY CASE WHEN sender_id = ?1 THEN recipient_id ELSE sender_id END
                                ORDER BY created_at DESC, id DESC) AS newness
      FROM messages WHERE sender_id = ?1 OR recipient_id = ?1
    )
    SELECT m.other, COALESCE(u.display_name, u.username, 'Unknown'),
           MAX(CASE WHEN m.newness = 1 THEN m.body END), MAX(m.created_at), SUM(m.unread)
    FROM mine m LEFT JOIN marketplace_users u ON u.id = m.other
    GROUP BY m.other ORDER BY MAX(m.created_at) DESC, m.other
  )sql"));
  st->bind(1, user);
  return db::collect_rows(*st, [&](const db::Statement& row) -> Result<Conversation> {
    Conversation c;
    TCG_TRY(db::read_columns(row, 0, c.other_user_id, c.other_name, c.last_body, c.last_at, c.unread));
    return c;
  });
}

Result<std::vector<MarketMessage>> read_thread(db::Connection& conn, int64_t user, int64_t other) {
  TCG_ASSIGN(db::Statement * st,
             conn.cached("SELECT id, sender_id = ?1, body, read, created_at FROM messages "
                         "WHERE (sender_id = ?1 AND recipient_id = ?2) OR (sender_id = ?2 AND recipient_id = ?1) "
                         "ORDER BY created_at, id"));
  st->bind(1, user).bind(2, other);
  TCG_ASSIGN(std::vector<MarketMessage> out,
             db::collect_rows(*st, [&](const db::Statement& row) -> Result<MarketMessage> {
               MarketMessage m;
               TCG_ASSIGN(m.id, row.read_int(0));
               // Column 1 is the comparison sender_id = ?1, which SQLite returns as 1 or 0: for
               // user 4, a row sent by 4 gives 1.
               TCG_ASSIGN(int64_t mine, row.read_int(1));
               m.from_me = mine != 0;
               TCG_TRY(db::read_columns(row, 2, m.body, m.read, m.created_at));
               return m;
             }));
  TCG_ASSIGN(db::Statement * mark,
             conn.cached("UPDATE messages SET read = 1 WHERE recipient_id = ?1 AND sender_id = ?2 AND read = 0"));
  // Must stay after collect_rows, or m.read would be true throughout. Unread messages from other
  // senders are left alone, and an error here is returned in place of the thread.
  TCG_TRY(mark->execute(user, other));
  return out;
}

Result<int64_t> count_unread_messages(db::Connection& conn, int64_t user) {
  TCG_ASSIGN(db::Statement * st, conn.cached("SELECT COUNT(*) FROM messages WHERE recipient_id = ?1 AND read = 0"));
  st->bind(1, user);
  TCG_ASSIGN(bool row, st->step());
  // COUNT(*) without GROUP BY yields one row even when nothing matches, with the value 0, so a
  // missing row is a database error and not an empty mailbox.
  if (!row) return AppError::database(db::no_rows_text());
  TCG_ASSIGN(int64_t n, st->read_int(0));
  st->reset();
  return n;
}

}  // namespace tcg
