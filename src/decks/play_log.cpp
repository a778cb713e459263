/*
 * Stores played games in the games table and turns them back into lists and win statistics.
 * insert_game normalises the result of a NewGame to "win", "draw" or "loss", and read_play_stats
 * later compares against exactly those words. The statistics combine one query grouped by deck
 * with a call to query_games for the recent games.
 */
#include "decks/play_log.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/text.hpp"
#include "base/clock.hpp"
#include "db/read_columns.hpp"

namespace tcg {

Status read_json(const Json& v, NewGame& g) {
  return read_record(v, "NewGame", "deck_id", g.deck_id, "result", g.result, "opponents", g.opponents, "pod_size",
                     g.pod_size, "notes", g.notes);
}

void to_json(Json& j, const GameRecord& g) {
  write_record(j, "id", g.id, "deck_id", g.deck_id, "deck_name", g.deck_name, "result", g.result, "opponents",
               g.opponents, "pod_size", g.pod_size, "notes", g.notes, "played_at", g.played_at);
}

void to_json(Json& j, const DeckPlayRecord& r) {
  write_record(j, "deck_id", r.deck_id, "deck_name", r.deck_name, "format", r.format, "games", r.games, "wins", r.wins,
               "losses", r.losses, "draws", r.draws, "win_rate", r.win_rate);
}

void to_json(Json& j, const PlayStats& s) {
  write_record(j, "total_games", s.total_games, "total_wins", s.total_wins, "total_losses", s.total_losses,
               "total_draws", s.total_draws, "overall_win_rate", s.overall_win_rate, "records", s.records, "recent",
               s.recent);
}

std::string normalize_game_result(std::string_view result) {
  // Trimming and lower-casing come first, so " Tie " becomes "draw". An empty text matches nothing
  // and counts as a loss.
  const std::string r = lower_text(unicode::trim(result));
  if (r == "w" || r == "win") return "win";
  if (r == "d" || r == "draw" || r == "tie") return "draw";
  return "loss";
}

double win_percentage(int64_t wins, int64_t games) {
  if (games <= 0) return 0.0;
  // The casts avoid integer division. Scaling by 1000 and dividing by 10 after rounding leaves one
  // decimal: 2 of 3 is 666.67, rounded to 667, giving 66.7.
  return std::round(static_cast<double>(wins) / static_cast<double>(games) * 1000.0) / 10.0;
}

Result<int64_t> insert_game(db::Connection& conn, const NewGame& game, const std::string& now) {
  // Without a pod size 2 is stored; a given size below 1 is raised to 1.
  const int64_t pod = game.pod_size ? std::max<int64_t>(*game.pod_size, 1) : 2;
  TCG_ASSIGN(auto* st, conn.cached(R"sql(
INSERT INTO games (deck_id, result, opponents, pod_size, notes, played_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)
)sql"));
  TCG_TRY(st->execute(game.deck_id, normalize_game_result(game.result), game.opponents, pod, game.notes, now));
  return conn.last_insert_rowid();
}

Status remove_game(db::Connection& conn, int64_t id) {
  TCG_ASSIGN(auto* st, conn.cached("DELETE FROM games WHERE id = ?1"));
  return st->execute(id);
}

Result<std::vector<GameRecord>> query_games(db::Connection& conn, std::optional<int64_t> deck_id,
                                            std::optional<int64_t> limit) {
  const int64_t effective = limit ? std::clamp<int64_t>(*limit, 1, 2000) : 200;
  // The LEFT JOIN keeps games whose deck row is gone.
  std::string sql = R"sql(
SELECT g.id, g.deck_id, COALESCE(d.name, '(deleted deck)'), g.result, g.opponents, g.pod_size, g.notes,
       g.played_at
FROM games g LEFT JOIN decks d ON d.id = g.deck_id)sql";
  if (deck_id) sql += " WHERE g.deck_id = ?1";
  // Newest first depends on played_at values that sort in time order. The clamped limit becomes
  // part of the SQL text, while the deck id is bound.
  sql += " ORDER BY g.played_at DESC LIMIT " + std::to_string(effective);
  TCG_ASSIGN(auto st, conn.prepare(sql));
  if (deck_id) st.bind(1, *deck_id);
  return db::collect_rows(st, [&](const db::Statement& row) -> Result<GameRecord> {
    GameRecord g;
    // Column numbers follow the SELECT list, so the two must change together. Columns 4 and 6 may
    // be null.
    TCG_TRY(db::read_columns(row, 0, g.id, g.deck_id, g.deck_name, g.result));
    g.opponents = row.get_opt_text(4);
    TCG_ASSIGN(g.pod_size, row.read_int(5));
    g.notes = row.get_opt_text(6);
    TCG_ASSIGN(g.played_at, row.read_text(7));
    return g;
  });
}

Result<PlayStats> read_play_stats(db::Connection& conn) {
  // The inner join drops decks without games and games without a deck, so the latter are absent
  // from the totals. A comparison yields 1 or 0 in SQLite, so each SUM counts the matching games.
  TCG_ASSIGN(auto* st, conn.cached(R"sql(
SELECT d.id, d.name, COALESCE(d.format, 'casual'), COUNT(g.id), SUM(g.result = 'win'), SUM(g.result = 'loss'),
       SUM(g.result = 'draw')
FROM decks d JOIN games g ON g.deck_id = d.id
GROUP BY d.id ORDER BY COUNT(g.id) DESC, d.name
)sql"));
  PlayStats stats;
  TCG_TRY(db::each_row(*st, [&](const db::Statement& row) -> Status {
    DeckPlayRecord r;
    TCG_TRY(db::read_columns(row, 0, r.deck_id, r.deck_name, r.format, r.games));
    r.wins = row.get_opt_int(4).value_or(0);
    r.losses = row.get_opt_int(5).value_or(0);
    r.draws = row.get_opt_int(6).value_or(0);
    r.win_rate = win_percentage(r.wins, r.games);
    stats.total_games += r.games;
    stats.total_wins += r.wins;
    stats.total_losses += r.losses;
    stats.total_draws += r.draws;
    stats.records.push_back(std::move(r));
    return ok();
  }));
  // Worked out from the totals, not as a mean of deck rates: 1 of 1 and 1 of 9 give 2 of 10, so
  // 20.0. Draws count as games.
  stats.overall_win_rate = win_percentage(stats.total_wins, stats.total_games);
  // Unlike the totals, this list includes games of deleted decks.
  TCG_ASSIGN(stats.recent, query_games(conn, std::nullopt, 15));
  return stats;
}

}  // namespace tcg
