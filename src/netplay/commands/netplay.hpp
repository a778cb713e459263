#pragma once
// The remote-play commands: hosting and joining over the LAN or a relay, chat, boards, signals, the
// status, leaving, the built-in relay address and the two deck queries.
#include <optional>
#include <string>
#include <vector>

#include "dispatch/command_table.hpp"
#include "netplay/deck_queries.hpp"
#include "netplay/lan.hpp"
#include "netplay/session.hpp"

namespace tcg {

Result<HostInfo> netplay_host(AppHandle& app, AppState& state, NetplaySession& net, std::string player,
                              std::optional<int64_t> deck_id);
Status netplay_join(AppHandle& app, AppState& state, NetplaySession& net, std::string code, std::string player,
                    std::optional<int64_t> deck_id);
Result<HostInfo> netplay_host_relay(AppHandle& app, AppState& state, NetplaySession& net, std::string player,
                                    std::optional<int64_t> deck_id);
Status netplay_join_relay(AppHandle& app, AppState& state, NetplaySession& net, std::string code, std::string player,
                          std::optional<int64_t> deck_id);
// Trims the text; an empty one is not sent. The own line is logged only after it was sent.
Status netplay_chat(AppHandle& app, NetplaySession& net, std::string text);
Status netplay_send_board(NetplaySession& net, PublicBoard board);
Status netplay_signal(NetplaySession& net, std::string payload);
Result<NetplayStatus> netplay_status(NetplaySession& net);
Status netplay_disconnect(AppHandle& app, NetplaySession& net);
// The built-in relay address, a build setting. Reads no setting (not even `relay_url`) and cannot fail.
Result<std::string> netplay_default_relay();

void register_netplay_commands(CommandTable& table);

}  // namespace tcg
