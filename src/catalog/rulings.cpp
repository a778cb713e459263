/*
 * Answers a card's rulings from the card_rulings table and asks the service when the table holds
 * no row for the card. cached_card_rulings finds the printing's oracle id under the connection
 * lock, gives the lock up during the request, then takes it again to store and read. The reply is
 * read from the table in both cases, so a fresh answer and a cached one come back in the same
 * order.
 */
#include "catalog/rulings.hpp"

#include "base/clock.hpp"
#include "base/http.hpp"
#include "core/user_agents.hpp"
#include "catalog/card_record.hpp"

namespace tcg {

namespace {

// What the service said about a card: nothing usable (store nothing), or a list to store (an empty
// list stores the marker).
std::optional<std::vector<Ruling>> fetch_rulings(std::string_view api_base, std::string_view printing_id,
                                                 std::chrono::milliseconds timeout) {
  http::Request req;
  req.url = std::string(api_base) + "/cards/" + http::encode_path_segment(printing_id) + "/rulings";
  req.user_agent = std::string(user_agent::kRulings);
  req.connect_timeout = timeout;
  req.total_timeout = timeout;
  auto resp = http::fetch(req);
  if (!resp.ok()) return std::nullopt;
  // Only "no such card" means no rulings; a server fault or any other answer is asked again later.
  if (resp->status == 404) return std::vector<Ruling>{};
  if (!resp->success()) return std::nullopt;
  auto body = parse_json(resp->body);
  if (!body.ok()) return std::nullopt;
  std::vector<Ruling> rulings;
  for (DocView item : DocView(*body)["data"].elements()) {
    auto comment = item["comment"].string();
    // An entry without a comment text is skipped; if none is left, the empty list makes
    // store_rulings write the marker, as a 404 does.
    if (!comment) continue;
    rulings.push_back({item["published_at"].string(), std::move(*comment)});
  }
  return rulings;
}

// Counts the marker row too, so a card known to have no rulings is not asked about again.
Result<bool> is_fetched(db::Connection& conn, const std::string& oracle_id) {
  TCG_ASSIGN(auto count, conn.prepare("SELECT COUNT(*) FROM card_rulings WHERE oracle_id = ?1"));
  count.bind(1, oracle_id);
  TCG_ASSIGN(bool has_count, count.step());
  // COUNT(*) yields one row even for an empty table, so a missing row is a failure, not a zero.
  if (!has_count) return AppError::database(db::no_rows_text());
  TCG_ASSIGN(int64_t rows, count.read_int(0));
  return rows > 0;
}

Status store_rulings(db::Connection& conn, const std::string& oracle_id, const std::vector<Ruling>& rulings,
                     const std::string& fetched_at) {
  TCG_ASSIGN(auto tx, db::Transaction::begin(conn));
  // Checked again inside the transaction, because the connection was unlocked during the request
  // and another call may have stored the same card.
  TCG_ASSIGN(bool stored_meanwhile, is_fetched(conn, oracle_id));
  if (stored_meanwhile) return ok();
  if (rulings.empty()) {
    // This row makes is_fetched true, while the comment != '' filter in stored_rulings hides it
    // from the reply.
    TCG_ASSIGN(auto st, conn.prepare("INSERT INTO card_rulings (oracle_id, published_at, comment, fetched_at) "
                                     "VALUES (?1, NULL, '', ?2)"));
    st.bind_all(oracle_id, fetched_at);
    TCG_TRY(st.run());
  } else {
    TCG_ASSIGN(auto st, conn.prepare("INSERT INTO card_rulings (oracle_id, published_at, comment, fetched_at) "
                                     "VALUES (?1, ?2, ?3, ?4)"));
    for (const auto& r : rulings) {
      TCG_TRY(st.execute(oracle_id, r.published_at, r.comment, fetched_at));
    }
  }
  // A failed insert returns before this line; a committed partial list would count as fetched and
  // never be completed.
  return tx.commit();
}

Result<std::vector<Ruling>> stored_rulings(db::Connection& conn, const std::string& oracle_id) {
  TCG_ASSIGN(auto st, conn.prepare("SELECT published_at, comment FROM card_rulings "
                                   "WHERE oracle_id = ?1 AND comment != '' ORDER BY published_at"));
  st.bind(1, oracle_id);
  return db::collect_rows(st, [](const db::Statement& row) -> Result<Ruling> {
    Ruling r;
    r.published_at = row.get_opt_text(0);
    TCG_ASSIGN(r.comment, row.read_text(1));
    return r;
  });
}

}  // namespace

void to_json(Json& j, const Ruling& r) { write_record(j, "published_at", r.published_at, "comment", r.comment); }

Result<std::vector<Ruling>> cached_card_rulings(Guarded<db::Connection>& db, std::string_view printing_id,
                                                std::string_view api_base, std::chrono::milliseconds timeout,
                                                const Clock& clock) {
  std::string oracle_id;
  {
    TCG_ASSIGN(auto conn, db.lock());
    auto st = conn->prepare("SELECT oracle_id FROM card_printings WHERE scryfall_id = ?1");
    if (!st.ok()) return AppError::not_found(std::string(printing_id));
    st->bind(1, printing_id);
    auto row = st->step();
    if (!row.ok() || !*row) return AppError::not_found(std::string(printing_id));
    auto id = st->read_text(0);
    if (!id.ok()) return AppError::not_found(std::string(printing_id));
    oracle_id = std::move(id).value();
    TCG_ASSIGN(bool fetched, is_fetched(*conn, oracle_id));
    if (fetched) return stored_rulings(*conn, oracle_id);
  }
  // The request names one printing but the rows are keyed by oracle id, so one answer serves the
  // card's other printings too.
  auto answer = fetch_rulings(api_base, printing_id, timeout);
  TCG_ASSIGN(auto conn, db.lock());
  if (answer) {
    ignore_failure(store_rulings(*conn, oracle_id, *answer, rfc3339_utc(clock())),
                   "a failed write rolls back whole and leaves the card unfetched; the reply stays the cached list");
  }
  return stored_rulings(*conn, oracle_id);
}

}  // namespace tcg
