#pragma once
// The bridge over loopback HTTP (`--serve`): the interface and its commands for a browser on this
// machine. Bound to 127.0.0.1 only. Every request must carry the run's random token (the ?token= query,
// the tallowmere_token cookie set from it, or the X-Tallowmere-Token header), name this server in Host
// and, when it sends an Origin, come from this server's own origin; anything else gets 403.
//
//   POST /ipc/invoke  {"cmd": name, "args": {...}} -> {"ok": bool, "value": ...}
//   GET  /ipc/events  server-sent events, each "data: {"event": name, "payload": ...}"
//   GET  /ipc/hello   {"transport": "serve"}
//   GET  /asset?path= a local file inside the image cache or the deck cover folder
//   GET  anything else: the embedded interface files
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "shell/bridge.hpp"
#include "shell/web_assets.hpp"

namespace httplib {
class Server;
}

namespace tcg::shell {

class EventHub;

class LoopbackServer {
 public:
  LoopbackServer(AppState* state, NetplaySession* net, const WebAssetTable& assets, bool test_shell);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds 127.0.0.1:port; port 0 takes any free port. False when the port cannot be bound.
  bool bind(int port);
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  // "http://127.0.0.1:PORT/?token=TOKEN"
  std::string address() const;

  // Serves until stop() (or an exit or restart from the page). Call after bind().
  void run();
  // run() on a thread of its own (tests).
  void start();
  // Stops accepting, ends open event streams and waits for the server thread when start() made one.
  void stop();

  bool restart_requested() const { return restart_.load(); }
  int exit_code() const { return exit_code_.load(); }
  Bridge& bridge() { return *bridge_; }

 private:
  void install_routes();
  void request_stop();

  AppState* state_;
  const WebAssetTable& assets_;
  std::string token_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<EventHub> events_;
  std::unique_ptr<ShellOps> ops_;
  std::unique_ptr<TestShellOps> test_ops_;
  std::unique_ptr<Bridge> bridge_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> restart_{false};
  std::atomic<int> exit_code_{0};
  std::thread thread_;
};

// A fresh random token of 64 lower-case hexadecimal characters.
std::string random_token();

// `tallowmere --serve`: start-up, then serve until the page exits or restarts the program.
int run_serve(int port, bool test_shell);

}  // namespace tcg::shell
