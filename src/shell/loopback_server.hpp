#pragma once
// The bridge over loopback HTTP (`--serve`): the interface and its commands for a browser on this
// machine. Bound to 127.0.0.1 only. Every request must name this server in Host and, when it sends an
// Origin, come from this server's own origin. The interface's own files need nothing more; everything
// else needs the run's random token in the X-Tallowmere-Token header, or, for what the browser loads
// by itself (the event stream, a picture, a download), that link's key (link_key(): it admits that
// one link only). Nothing is kept in a cookie. A request the browser marks as another site's
// (Sec-Fetch-Site same-site, which another port of this host is, or cross-site) is refused, but the
// first navigation to the address with the token (?token=); so is any request for a frame. Every reply
// forbids framing (X-Frame-Options, and frame-ancestors in a page's policy) and loads into another
// origin's page (Cross-Origin-Resource-Policy). Anything refused gets 403. A body over the limit gets
// 413. A refused request closes its connection: its unread body is never taken for further requests.
//
//   POST /ipc/invoke  {"cmd": name, "args": {...}} -> {"ok": bool, "value": ...}
//   GET  /ipc/events[?key=]  server-sent events, each "data: {"event": name, "payload": ...}"
//   GET  /ipc/hello   {"transport": "serve"}, and without the scripted test shell "files": "browser" with
//                     "uploadLimits" {command: bytes or null}: the page chooses and saves files itself
//   POST /ipc/upload?for=command&name=file  the bytes of a file the user chose in the browser, for one
//                     call of `command` (see BrowserFiles); over that job's cap 413 before the body is
//                     read, a name that is not a plain file name 400 -> {"ok": true, "value": path}
//   GET  /ipc/download?path=[&key=]  a file the save dialog offered, once, as an attachment under the
//                     suggested name; 404 for anything else
//   GET  /asset?path=[&key=]  a local file inside the image cache or the deck cover folder
//   GET  anything else: the embedded interface files
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "shell/bridge.hpp"
#include "shell/web_assets.hpp"

namespace tcg::shell {

// What the server accepts of a client. A request over any of these limits is refused and its
// connection closed; nothing of it is run.
struct LoopbackLimits {
  // Request bodies: a deck picture through save_binary is the largest real call.
  std::uint64_t max_body = std::uint64_t{64} << 20;
  // The request line and headers must arrive within this time of the connection becoming ready for
  // them (an idle kept-alive connection is closed after it), the body within `body_deadline` after.
  std::chrono::milliseconds header_deadline{10000};
  std::chrono::milliseconds body_deadline{60000};
  // A reply, or an event, must be taken by the client within this time.
  std::chrono::milliseconds write_deadline{30000};
};

// Threads: one network thread (run()) serves every connection; it never waits on a command, a file or
// a body being read, so slow clients and open event streams take no thread from the others. (Uploads and
// downloads go between the socket and their file on it, one buffer at a time.) Request
// bodies are parsed and files read on a small pool; commands run on the bridge.
class LoopbackServer {
 public:
  LoopbackServer(AppState* state, NetplaySession* net, const WebAssetTable& assets, bool test_shell,
                 LoopbackLimits limits = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds 127.0.0.1:port; port 0 takes any free port. False when the port cannot be bound.
  bool bind(int port);
  int port() const;
  const std::string& token() const;
  // "http://127.0.0.1:PORT/?token=TOKEN"
  std::string address() const;
  // link_key() under this run's token.
  std::string link_key(std::string_view route, std::string_view subject) const;

  // Serves until stop() (or an exit or restart from the page). Call after bind(). On a stop, calls
  // waiting for a command are answered 503, event streams and idle connections end, and run() returns
  // once the replies being written are out.
  void run();
  // Call before run(): the first SIGINT, SIGTERM or SIGHUP stops serving as stop() does (so the
  // transfers folder is emptied); once the stop has begun, they take their default action again.
  void stop_on_signals();
  // run() on a thread of its own (tests).
  void start();
  // Stops serving and waits for the server thread when start() made one.
  void stop();

  bool restart_requested() const;
  int exit_code() const;
  Bridge& bridge();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
};

// A fresh random token of 64 lower-case hexadecimal characters.
std::string random_token();

// The key of one link the browser loads by itself, without the page's headers: the event stream
// (route "/ipc/events", subject ""), a picture ("/asset", its path) or a download ("/ipc/download", its
// path). The lower-case hexadecimal HMAC-SHA256 of `route` "\n" `subject` (the path as the query's
// decoded value, UTF-8) keyed with the token's text; the page computes the same (bridge/linkKey.js).
std::string link_key(std::string_view token, std::string_view route, std::string_view subject);

// `tallowmere --serve`: start-up, then serve until the page exits or restarts the program, or a signal
// (SIGINT, SIGTERM, SIGHUP) stops it. With a `port`, on that port (0: any free one); without, on the
// port the data folder keeps from the last start (another when it is taken, and that one kept).
int run_serve(std::optional<int> port, bool test_shell);

}  // namespace tcg::shell
