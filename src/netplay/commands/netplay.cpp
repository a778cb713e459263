/*
 * Connects the command table to the LAN, relay and session code of remote play. The four commands
 * that open a connection load the chosen deck first and then hand it on by move. Chat, boards and
 * signals go out through send_to_peer. Session fields are touched here under the session's lock,
 * and emit_status is called once that lock is released.
 */
#include "netplay/commands/netplay.hpp"

#include "base/text.hpp"
#include "core/config.hpp"
#include "netplay/relay.hpp"

namespace tcg {

Result<HostInfo> netplay_host(AppHandle& app, AppState& state, NetplaySession& net, std::string player,
                              std::optional<int64_t> deck_id) {
  // The deck is read before host_lan_game, which begins by leaving the current session. An unknown
  // deck id therefore fails while that session is still running.
  TCG_ASSIGN(auto deck, load_netplay_deck(state, deck_id));
  return host_lan_game(app, net, player, std::move(deck));
}

Status netplay_join(AppHandle& app, AppState& state, NetplaySession& net, std::string code, std::string player,
                    std::optional<int64_t> deck_id) {
  TCG_ASSIGN(auto deck, load_netplay_deck(state, deck_id));
  // The code goes on as typed; join_lan_game parses it and refuses one it cannot read.
  return join_lan_game(app, net, code, player, std::move(deck));
}

Result<HostInfo> netplay_host_relay(AppHandle& app, AppState& state, NetplaySession& net, std::string player,
                                    std::optional<int64_t> deck_id) {
  // Without a relay address the command ends before the deck is read or a room is opened.
  TCG_ASSIGN(std::string address, relay_address(state, net.options().builtin_relay));
  TCG_ASSIGN(auto deck, load_netplay_deck(state, deck_id));
  // Hosting passes no room code, whereas netplay_join_relay passes one to the same function. The
  // returned pair holds the room code first and the address second.
  TCG_ASSIGN(auto opened, open_relay_room(app, net, address, std::nullopt, player, std::move(deck)));
  return HostInfo{opened.first, opened.second};
}

Status netplay_join_relay(AppHandle& app, AppState& state, NetplaySession& net, std::string code, std::string player,
                          std::optional<int64_t> deck_id) {
  TCG_ASSIGN(std::string address, relay_address(state, net.options().builtin_relay));
  TCG_ASSIGN(auto deck, load_netplay_deck(state, deck_id));
  // The typed code is normalised, so " abc12 " goes on as "ABC12". The returned pair is dropped,
  // and only a failure reaches the caller.
  TCG_TRY(open_relay_room(app, net, address, upper_text(unicode::trim(code)), player, std::move(deck)));
  return ok();
}

Status netplay_chat(AppHandle& app, NetplaySession& net, std::string text) {
  const std::string trimmed(unicode::trim(text));
  // Blank text counts as success: the caller gets no error, and no status is sent.
  if (trimmed.empty()) return ok();
  TCG_TRY(send_to_peer(net, net::Chat{trimmed}));
  {
    // The name on the line is the session's player, read under the same lock that covers the log.
    // The block ends the lock before emit_status.
    TCG_ASSIGN(auto lock, net.fields().lock());
    append_log(*lock, NetLogEntry{(*lock).player, trimmed, false, true});
  }
  emit_status(app, net);
  return ok();
}

Status netplay_send_board(NetplaySession& net, PublicBoard board) {
  return send_to_peer(net, net::Board{std::move(board)});
}

Status netplay_signal(NetplaySession& net, std::string payload) {
  return send_to_peer(net, net::Signal{std::move(payload)});
}

Result<NetplayStatus> netplay_status(NetplaySession& net) {
  TCG_ASSIGN(auto lock, net.fields().lock());
  // The snapshot is taken under the lock, so its fields describe one moment.
  return snapshot_status(*lock);
}

Status netplay_disconnect(AppHandle& app, NetplaySession& net) {
  // If leaving fails, the error is returned and no status is sent.
  TCG_TRY(leave_session(net));
  emit_status(app, net);
  return ok();
}

Result<std::string> netplay_default_relay() { return std::string(config::kDefaultRelay); }

// The arg entries match each function's own parameters by position, after the app, state and
// session ones. Keep both in step: code and player of a join are both strings, so swapping their
// entries would still compile.
void register_netplay_commands(CommandTable& t) {
  t.sync("netplay_host", &netplay_host, arg<std::string>("player"), arg<std::optional<int64_t>>("deckId"));
  // On the pool: a join waits for its TCP connection (up to 10 s) and the relay commands for the relay's
  // first answer (up to 20 s), and the other commands of the page must not wait behind them. The session
  // is safe to share: a newer host, join or disconnect supersedes a waiting one by its generation.
  t.async("netplay_join", &netplay_join, arg<std::string>("code"), arg<std::string>("player"),
          arg<std::optional<int64_t>>("deckId"));
  t.async("netplay_host_relay", &netplay_host_relay, arg<std::string>("player"), arg<std::optional<int64_t>>("deckId"));
  t.async("netplay_join_relay", &netplay_join_relay, arg<std::string>("code"), arg<std::string>("player"),
          arg<std::optional<int64_t>>("deckId"));
  t.sync("netplay_chat", &netplay_chat, arg<std::string>("text"));
  t.sync("netplay_send_board", &netplay_send_board, arg<PublicBoard>("board"));
  t.sync("netplay_signal", &netplay_signal, arg<std::string>("payload"));
  t.sync("netplay_status", &netplay_status).stores_nothing();
  t.sync("netplay_disconnect", &netplay_disconnect);
  t.sync("netplay_default_relay", &netplay_default_relay).stores_nothing();
  t.sync("netplay_scan_match", &netplay_scan_match, arg<std::string>("text"), arg<std::optional<int64_t>>("limit"));
  t.sync("deck_printing_variants", &deck_printing_variants, arg<int64_t>("deckId"),
         arg<std::optional<int64_t>>("perCard"))
      .stores_nothing();
}

}  // namespace tcg
