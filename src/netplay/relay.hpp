#pragma once
// The internet relay: both players keep one websocket (wss://, or ws:// for a relay on this machine) to a
// relay service that pairs a host and a guest in a room and passes their messages along.
//
// open_relay_room sets the session up, starts the connection's task on a thread of its own and waits
// for the relay's first answer (the session's answer limit, 20 s); the task itself puts the connection
// into the session on that answer, before it reads on. The task owns the websocket; the rest of the
// program reaches it only through the outgoing queue behind RelayTransport, so a send never waits for
// the network. The queue is bounded and every write has the session's send limit: a relay that stops
// reading ends the connection ("Disconnected from the relay.") instead of growing the queue, and later
// sends are refused. TLS connections check the relay's certificate against the system's store and its
// host name. The access token goes only to the built-in relay, in the first frame.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/app_handle.hpp"
#include "core/state.hpp"
#include "netplay/lan.hpp"
#include "netplay/session.hpp"

namespace tcg {

// The largest websocket message the task reads; a longer one ends the connection.
inline constexpr size_t kMaxRelayMessageBytes = 4 * 1024 * 1024;
// The outgoing queue holds at most this many frames, and this many bytes of them; one more overflows it.
inline constexpr size_t kMaxRelayQueuedFrames = 4096;
inline constexpr size_t kMaxRelayQueuedBytes = 8 * 1024 * 1024;
// Relay texts (its room code, its error messages) are cut to this many characters before they reach the
// status or the log.
inline constexpr size_t kMaxRelayTextChars = 200;

// The setting relay_url, trimmed, or `builtin` when it is missing, blank or unreadable.
Result<std::string> relay_address(AppState& state, const std::string& builtin);

// Opens a room (host without a code, guest with one) and returns (the relay's answer text, the trimmed
// relay address).
Result<std::pair<std::string, std::string>> open_relay_room(AppHandle& app, NetplaySession& session,
                                                            const std::string& address, std::optional<std::string> code,
                                                            const std::string& player, std::optional<NetDeck> deck);

}  // namespace tcg
