/*
 * Carries one table-camera call between the page and a TableCall. JSON messages from the page
 * enter on_message, which opens or ends the call or hands it pictures, sound and signals; the
 * call's events come back through the main loop as scripts. The other player's frames take a
 * separate path: the call's threads write them into a pipe, and serve hands its read end to WebKit
 * as a streaming response. The shared State holds both ends, and its id ties late events and frame
 * requests to the open call. Ending a call destroys the TableCall before the pipe is closed.
 */
#include "shell/window_call.hpp"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <gst/gst.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "base/base64.hpp"
#include "base/json.hpp"
#include "core/config.hpp"
#include "shell/main_loop.hpp"
#include "shell/table_call.hpp"

namespace tcg::shell {

namespace {

constexpr const char* kFramesPath = "/__call/frames/";
// Room for the frames the page has not read yet; a frame that does not fit is dropped (and the frames after
// it up to the next key frame, which the decoder needs).
constexpr int kFrameRoom = 1 << 20;

// Outside the test build the environment is not consulted, so the answer is false whatever is set;
// only the exact text "1" counts as on.
bool test_flag(const char* name) {
  const char* v = config::kTestBuild ? std::getenv(name) : nullptr;
  return v && std::string(v) == "1";
}

// The test build reports the call's course on stderr, for the tests that drive the window.
void report(const std::string& line) {
  if (test_flag("TALLOWMERE_CALL_REPORT")) std::cerr << "Call " << line << std::endl;
}

void report_census() {
  const ProcessCensus c = process_census();
  report("census: threads=" + std::to_string(c.threads) + " fds=" + std::to_string(c.descriptors));
}

}  // namespace

struct WindowCall::State {
  std::function<void(const std::string&)> to_page;
  std::unique_ptr<TableCall> call;  // main loop only
  long long id = 0;                 // the open call's id; 0 when none
  int read_fd = -1;                 // main loop only: the frame stream's end, until the page asks for it
  std::mutex frames_lock;           // guards write_fd and skipping, used on GStreamer's threads
  int write_fd = -1;
  bool skipping = false;
  long long sent = 0;
  long long spoken = 0;

  // The guard in the script makes the message a no-op when the page has not defined the receiver.
  void tell(const Json& message) {
    to_page("window.__tallowmereCall && window.__tallowmereCall(" + json_text(message) + ")");
  }

  // Called from the call's threads. Once a frame is dropped, later ones are dropped too until a
  // key frame arrives that also fits; a key frame that is too large leaves skipping on.
  void write_frame(const std::uint8_t* data, std::size_t size, bool key) {
    std::lock_guard lock(frames_lock);
    if (write_fd < 0) return;
    if (skipping && !key) return;
    int waiting = 0;
    // The 5 is the record's header. With 1,000,000 bytes unread, the largest frame accepted is
    // 48,571 bytes, since 1,000,000 + 48,571 + 5 is exactly 1,048,576.
    if (ioctl(write_fd, FIONREAD, &waiting) != 0 || waiting + static_cast<int>(size) + 5 > kFrameRoom) {
      skipping = true;
      return;
    }
    skipping = false;
    std::string record(5, '\0');
    const auto n = static_cast<std::uint32_t>(size);
    // Lowest byte first: a frame of 70,000 bytes (0x11170) gets the length bytes 70 11 01 00 in
    // hexadecimal.
    for (int i = 0; i < 4; ++i) record[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    record[4] = key ? 1 : 0;
    record.append(reinterpret_cast<const char*>(data), size);
    // Fits the pipe's free room, so this does not block; a reader that has gone gives EPIPE and the
    // stream is closed.
    size_t at = 0;
    while (at < record.size()) {
      ssize_t w = ::write(write_fd, record.data() + at, record.size() - at);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ::close(write_fd);
        // Later frames now return at the first check; the call itself stays open.
        write_fd = -1;
        return;
      }
      at += static_cast<size_t>(w);
    }
  }

  // Does nothing when no call is open, so the destructor, page_gone and a new open may each call
  // it without checking first.
  void end(const std::string& reason, bool tell_page) {
    if (!call && id == 0) return;
    // The id is cleared before the call is destroyed, so events still queued for it are discarded.
    // frames_lock must not be held while the threads are joined: one of them may be waiting for it
    // in write_frame, and neither side would move on.
    std::unique_ptr<TableCall> ending = std::move(call);
    const long long ended = id;
    id = 0;
    ending.reset();  // joins the pipeline's threads: no frame arrives after this
    {
      std::lock_guard lock(frames_lock);
      // With the write end closed, the page reads what is left in the pipe and then sees the end
      // of the stream.
      if (write_fd >= 0) ::close(write_fd);
      write_fd = -1;
    }
    // Still set only if the page never fetched the frames; otherwise the response's stream owns
    // the descriptor.
    if (read_fd >= 0) ::close(read_fd);
    read_fd = -1;
    report("ended: " + reason);
    report_census();
    if (tell_page) tell(Json{{"kind", "ended"}, {"id", ended}, {"reason", reason}});
  }

  static void open(const std::shared_ptr<State>& self, const Json& message) {
    // Runs before the new id is checked, so an open with a missing, non-integer or non-positive id
    // still ends the former call and gets no reply.
    self->end("replaced by a new call", false);
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    auto id_value = message.find("id");
    if (id_value == message.end() || !id_value->is_number_integer() || id_value->get<long long>() <= 0) return;
    const long long id = id_value->get<long long>();
    int fds[2];
    // O_CLOEXEC keeps both ends out of programs started from here; an inherited write end would
    // hold the stream open after the call.
    if (pipe2(fds, O_CLOEXEC) != 0) {
      self->tell(Json{{"kind", "ended"}, {"id", id}, {"reason", "no room for the call's frames"}});
      return;
    }
    // Asks for a pipe as large as the limit write_frame measures against, in place of the usual 64
    // KiB on Linux.
    fcntl(fds[1], F_SETPIPE_SZ, kFrameRoom);

    CallOptions options;
    options.host = message.value("host", false);
    if (auto servers = message.find("iceServers"); servers != message.end() && servers->is_array())
      options.ice_servers = *servers;
    options.loopback_only = test_flag("TALLOWMERE_CALL_LOOPBACK");
    options.silent = test_flag("TALLOWMERE_CALL_SILENT");
    std::weak_ptr<State> weak = self;
    // Wraps work so that it runs on the main loop and only if the window's state still exists and
    // this call is still the open one. The weak pointer keeps a queued event from prolonging the
    // state's life.
    auto later = [weak, id](std::function<void(State&)> work) {
      on_main([weak, id, work = std::move(work)] {
        auto s = weak.lock();
        if (s && s->id == id) work(*s);
      });
    };
    CallEvents events;
    events.signal = [later](const std::string& payload) {
      later([payload](State& s) { s.tell(Json{{"kind", "signal"}, {"payload", payload}}); });
    };
    events.state = [later](const std::string& state) {
      later([state](State& s) {
        report("state: " + state);
        s.tell(Json{{"kind", "state"}, {"state", state}});
      });
    };
    State* raw = self.get();  // the call ends before the state goes: raw outlives every frame callback
    events.frame = [raw](const std::uint8_t* data, std::size_t size, bool key) { raw->write_frame(data, size, key); };
    events.keyframe_wanted = [later] { later([](State& s) { s.tell(Json{{"kind", "keyframe"}}); }); };
    events.sound = [later](long long pieces) {
      // Reports pieces 1, 50, 100 and so on; the test comes before later, so the other pieces
      // queue nothing.
      if (pieces == 1 || pieces % 50 == 0) later([pieces](State&) { report("heard: " + std::to_string(pieces)); });
    };
    // Ending the call joins its threads, so it has to happen on the main loop and not on the
    // thread that reports the failure.
    events.failed = [later](const std::string& text) { later([text](State& s) { s.end(text, true); }); };
    auto call = TableCall::start(std::move(options), std::move(events));
    if (!call) {
      ::close(fds[0]);
      ::close(fds[1]);
      // The id is still 0 here and end would return at once, so the page is told directly.
      report("ended: " + call.error().display());
      self->tell(Json{{"kind", "ended"}, {"id", id}, {"reason", call.error().display()}});
      return;
    }
    self->call = std::move(*call);
    self->id = id;
    self->read_fd = fds[0];
    {
      // The call has already started, so its threads may be in write_frame; frames that came
      // before this point found write_fd at -1 and were dropped.
      std::lock_guard lock(self->frames_lock);
      self->write_fd = fds[1];
      self->skipping = false;
    }
    self->sent = self->spoken = 0;
    report(std::string("open: ") + (message.value("host", false) ? "host" : "guest"));
    // Sent last, when id and read_fd are set, so that a page asking for the frames on this message
    // finds them.
    self->tell(Json{{"kind", "opened"}, {"id", id}});
  }
};

WindowCall::WindowCall(std::function<void(const std::string& script)> to_page) : state_(std::make_shared<State>()) {
  state_->to_page = std::move(to_page);
  // A page that stops reading its frames must not end the program.
  struct sigaction current {};
  // Only the default action is replaced; a handler installed elsewhere stays in force.
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
}

WindowCall::~WindowCall() { state_->end("window closed", false); }

void WindowCall::on_message(const std::string& text) {
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return;
  const Json& m = *parsed;
  const std::string op = m.value("op", std::string());
  State& s = *state_;
  if (op == "open") return State::open(state_, m);
  if (op == "close") return s.end("closed by the page", false);
  if (op == "census") return report_census();
  if (op == "shown") {
    if (auto n = m.find("frames"); n != m.end() && n->is_number_integer())
      report("shown: " + std::to_string(n->get<long long>()));
    return;
  }
  // The operations below need an open call; messages that arrive after it ended are dropped
  // without an answer.
  if (!s.call) return;
  if (op == "signal") {
    if (auto p = m.find("payload"); p != m.end() && p->is_string()) s.call->signal(p->get<std::string>());
  } else if (op == "sending") {
    const bool on = m.value("on", false);
    const bool microphone = m.value("microphone", false);
    report(std::string(on ? "sending: on" : "sending: off") + (microphone ? ", microphone" : ""));
    s.call->set_sending(on, microphone);
  } else if (op == "frame") {
    auto data = m.find("data");
    if (data == m.end() || !data->is_string()) return;
    auto bytes = base64_decode(data->get<std::string>());
    if (!bytes) return;
    s.call->push_frame(bytes->data(), bytes->size(), m.value("key", false));
    if (++s.sent == 1 || s.sent % 30 == 0) report("sent: " + std::to_string(s.sent));
  } else if (op == "sound") {
    auto data = m.find("data");
    auto at = m.find("at");
    if (data == m.end() || !data->is_string() || at == m.end() || !at->is_number_integer()) return;
    auto bytes = base64_decode(data->get<std::string>());
    if (!bytes) return;
    s.call->push_sound(bytes->data(), bytes->size(), at->get<std::int64_t>());
    if (++s.spoken == 1 || s.spoken % 50 == 0) report("spoke: " + std::to_string(s.spoken));
  }
}

bool WindowCall::serve(WebKitURISchemeRequest* request, const std::string& path) {
  if (path.rfind(kFramesPath, 0) != 0) return false;
  State& s = *state_;
  const std::string wanted = path.substr(std::string(kFramesPath).size());
  // The id is compared as text, so for call 7 only "7" matches, not "07". A second request for the
  // same call is refused too, because the first one took read_fd.
  if (s.id == 0 || wanted != std::to_string(s.id) || s.read_fd < 0) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such call");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return true;
  }
  // Ownership moves to the stream, which closes the descriptor when it is disposed of (TRUE); the
  // -1 left behind keeps end from closing it again.
  GInputStream* stream = g_unix_input_stream_new(std::exchange(s.read_fd, -1), TRUE);
  // A length of -1 means unknown: the response lasts until the write end closes.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, -1);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  return true;
}

void WindowCall::page_gone(const std::string& reason) { state_->end(reason, false); }

}  // namespace tcg::shell
