#pragma once
// Messages between the user and other marketplace users, in practice the sellers of storefront listings.
// A seller answers every message at once with one of five canned replies, stored unread, whose
// created_at is the user's message's text followed by "1": it sorts right after it and is never read as
// a time. The user's own messages are stored read; a message to the user stays unread until its thread
// is opened. Nothing is edited or deleted, and nothing runs in a transaction: a failing reply leaves the
// user's message stored.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

inline constexpr std::array<std::string_view, 5> kCannedSellerReplies = {
    "Thanks for reaching out! That card is in the condition listed and ships next business day.",
    "Appreciate the message \u2014 happy to combine shipping if you grab a few cards.",
    "Good eye! I can hold that for you for 24 hours if you'd like.",
    "Thanks! Let me know if you have any questions about condition or printing.",
    "Sounds good \u2014 I'll get that packed up carefully in a sleeve and toploader.",
};

struct MarketMessage {
  int64_t id = 0;
  bool from_me = false;
  std::optional<std::string> body;
  bool read = false;  // as stored before the thread was opened
  std::string created_at;
};
void to_json(Json& j, const MarketMessage& m);

struct Conversation {
  int64_t other_user_id = 0;
  std::string other_name;  // display name, else user name, else "Unknown"
  std::optional<std::string> last_body;
  std::optional<std::string> last_at;
  int64_t unread = 0;
};
void to_json(Json& j, const Conversation& c);

// The body trimmed of Unicode white space; "message body is empty" when nothing is left. Checked before
// anything is read or written.
Result<std::string> message_body(std::string_view body);
// Stores the (already trimmed) message from `user`; when the recipient is a seller, stores its canned
// reply too. The recipient need not be a known user.
Status store_message(db::Connection& conn, int64_t user, int64_t recipient, std::optional<int64_t> order_id,
                     const std::string& body, const std::string& now);
// The marketplace user behind the listing's seller profile. A listing without one (every listing of the
// user's own) or an unknown listing: "this listing has no seller to message (it may be your own)".
Result<int64_t> listing_seller_user(db::Connection& conn, int64_t listing_id);
// One per other party of the user's messages, newest conversation first.
Result<std::vector<Conversation>> read_conversations(db::Connection& conn, int64_t user);
// The messages between the user and `other`, oldest first; then marks the other's messages to the user
// read (the reply still shows them as they were).
Result<std::vector<MarketMessage>> read_thread(db::Connection& conn, int64_t user, int64_t other);
Result<int64_t> count_unread_messages(db::Connection& conn, int64_t user);

}  // namespace tcg
