// The loopback server against careless and hostile clients, on real sockets: deep JSON, bodies over
// the limit, refused requests with bodies left unread, slow headers and many open event streams. The
// program must answer every real request and live on.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "shell/loopback_server.hpp"
#include "support/test_app.hpp"

namespace tcg::shell {
namespace {

using namespace std::chrono_literals;

// A plain TCP connection, for requests no HTTP client library would send.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  // False when the server no longer takes bytes (it closed the connection).
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // What the server sends until it closes the connection, or until nothing comes for `quiet`;
  // closed() then tells which.
  std::string receive(std::chrono::milliseconds quiet = 30s) {
    std::string out;
    char buf[65536];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return out;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        return out;
      }
      out.append(buf, static_cast<size_t>(n));
    }
  }
  // Reads until `marker` has arrived (or the connection ends).
  std::string receive_until(std::string_view marker, std::chrono::milliseconds limit = 30s) {
    std::string out;
    char buf[65536];
    while (out.find(marker) == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) break;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  bool closed() const { return closed_; }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

int count_replies(const std::string& bytes) {
  int n = 0;
  for (size_t at = bytes.find("HTTP/1.1 "); at != std::string::npos; at = bytes.find("HTTP/1.1 ", at + 1)) ++n;
  return n;
}

int status_of(const std::string& reply) {
  return reply.rfind("HTTP/1.1 ", 0) == 0 && reply.size() >= 12 ? std::stoi(reply.substr(9, 3)) : 0;
}

std::string body_of(const std::string& reply) {
  size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }
std::string nested_objects(size_t depth) {
  std::string out;
  for (size_t i = 0; i < depth; ++i) out += "{\"a\":";
  out += "1";
  return out + std::string(depth, '}');
}

class LoopbackHostile : public ::testing::Test {
 protected:
  void SetUp() override { server_ = start_server({}); }
  void TearDown() override { server_.reset(); }

  std::unique_ptr<LoopbackServer> start_server(LoopbackLimits limits) {
    auto server = std::make_unique<LoopbackServer>(&app_.state(), nullptr, embedded_assets(), true, limits);
    EXPECT_TRUE(server->bind(0));
    server->start();
    return server;
  }

  static std::string request(const LoopbackServer& server, std::string_view method, std::string_view path,
                             const std::string& body, bool with_token = true, std::string_view extra = "") {
    std::string r = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                    std::to_string(server.port()) + "\r\n";
    if (with_token) r += "X-Tallowmere-Token: " + server.token() + "\r\n";
    if (method == "POST") r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    r += std::string(extra) + "\r\n";
    return r + body;
  }
  std::string invoke(const std::string& body) { return request(*server_, "POST", "/ipc/invoke", body); }

  // A get_paths answer on its own connection proves the program still serves.
  void expect_still_serving() {
    RawConnection c(server_->port());
    ASSERT_TRUE(c.send(invoke(R"({"cmd":"get_paths"})")));
    std::string reply = c.receive_until("}}");
    EXPECT_EQ(status_of(reply), 200) << reply.substr(0, 300);
    EXPECT_NE(body_of(reply).find("\"ok\":true"), std::string::npos) << reply.substr(0, 300);
  }

  test::TestApp app_;
  std::unique_ptr<LoopbackServer> server_;
};

// Nesting far beyond any real document is refused by the reader with its own error; moderate nesting
// in the arguments passes through untouched.
TEST_F(LoopbackHostile, DeepBodiesAndArgumentsAreRefusedAndTheProgramLives) {
  struct Case {
    const char* what;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"deep member before cmd", "{\"x\":" + nested(90000) + ",\"cmd\":\"get_paths\"}", 400},
      {"deep arrays in args", "{\"cmd\":\"get_paths\",\"args\":{\"x\":" + nested(100000) + "}}", 400},
      {"deep objects in args", "{\"cmd\":\"get_paths\",\"args\":{\"x\":" + nested_objects(100000) + "}}", 400},
      {"deep top-level array", nested(200000), 400},
      {"ordinary nesting in args", "{\"cmd\":\"get_paths\",\"args\":{\"x\":" + nested(100) + "}}", 200},
  };
  for (const auto& c : cases) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.send(request(*server_, "POST", "/ipc/invoke", c.body, true, "Connection: close\r\n"))) << c.what;
    std::string reply = conn.receive();
    EXPECT_EQ(status_of(reply), c.status) << c.what << ": " << reply.substr(0, 300);
    if (c.status == 400) {
      EXPECT_EQ(body_of(reply).rfind("bad request: serialization error: ", 0), 0u) << c.what << ": " << reply;
    }
    expect_still_serving();
  }
}

TEST_F(LoopbackHostile, DeepMessagesThroughTheWindowBridgeAreAnsweredAsMalformed) {
  struct Case {
    const char* what;
    std::string message;
    Json id;
    bool ok;
  };
  const Case cases[] = {
      {"deep member before cmd", "{\"id\":7,\"x\":" + nested(90000) + ",\"cmd\":\"get_paths\"}", 7, false},
      {"deep args", "{\"id\":8,\"cmd\":\"get_paths\",\"args\":{\"x\":" + nested(100000) + "}}", 8, false},
      {"not JSON, no id", "{\"cmd\":", nullptr, false},
      {"no cmd", "{\"id\":9,\"args\":{}}", 9, false},
      {"ordinary call", "{\"id\":10,\"cmd\":\"get_paths\",\"args\":{\"x\":" + nested(100) + "}}", 10, true},
  };
  for (const auto& c : cases) {
    std::promise<Json> answer;
    server_->bridge().invoke_message(c.message, [&answer](Json a) { answer.set_value(std::move(a)); });
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(60s), std::future_status::ready) << c.what;
    Json a = future.get();
    EXPECT_EQ(a["id"], c.id) << c.what << " " << a.dump().substr(0, 300);
    EXPECT_EQ(a["ok"], c.ok) << c.what << " " << a.dump().substr(0, 300);
    if (!c.ok) {
      EXPECT_EQ(a["value"].get<std::string>().rfind("malformed call: ", 0), 0u) << c.what << " " << a.dump();
    }
  }
}

// A refused request ends its connection: a body left unread is never taken for further requests.
TEST_F(LoopbackHostile, BodyCapAndTheConnectionClosedAfterARefusal) {
  auto small = start_server(LoopbackLimits{.max_body = 4096});
  const std::string port = std::to_string(server_->port());
  // A second request hidden in the body of the first; answered only if the body were read as requests.
  const std::string smuggled = request(*server_, "GET", "/ipc/hello", "");
  struct Case {
    const char* what;
    LoopbackServer* server;
    std::string bytes;
    int status;
  };
  const std::string over_cap = "POST /ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nX-Tallowmere-Token: " +
                               server_->token() + "\r\nContent-Length: 104857600\r\n\r\n" + std::string(65536, ' ');
  std::string chunked_over = "POST /ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(small->port()) +
                             "\r\nX-Tallowmere-Token: " + small->token() + "\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 3; ++i) chunked_over += "800\r\n" + std::string(2048, ' ') + "\r\n";
  const Case cases[] = {
      {"announced body over the cap", server_.get(), over_cap, 413},
      {"chunked body over the cap", small.get(), chunked_over, 413},
      {"no token, request in the body", server_.get(), request(*server_, "POST", "/ipc/invoke", smuggled, false), 403},
      {"wrong host, request in the body", server_.get(),
       "POST /ipc/invoke HTTP/1.1\r\nHost: evil.example\r\nX-Tallowmere-Token: " + server_->token() +
           "\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
       403},
      {"malformed request line", server_.get(), "GET\x01 / HTTP/1.1\r\n\r\n" + smuggled, 400},
  };
  for (const auto& c : cases) {
    RawConnection conn(c.server->port());
    conn.send(c.bytes);
    std::string got = conn.receive(30s);
    EXPECT_EQ(status_of(got), c.status) << c.what << ": " << got.substr(0, 200);
    EXPECT_EQ(count_replies(got), 1) << c.what << ": " << got.substr(0, 400);
    EXPECT_TRUE(conn.closed()) << c.what;
  }
  // Within the cap, and on a kept-alive connection, requests are answered one after another.
  RawConnection conn(small->port());
  const std::string hello = request(*small, "GET", "/ipc/hello", "");
  ASSERT_TRUE(conn.send(request(*small, "POST", "/ipc/invoke", R"({"cmd":"get_paths"})") + hello));
  std::string got = conn.receive_until("{\"transport\":\"serve\"}");
  EXPECT_EQ(count_replies(got), 2) << got;
  EXPECT_EQ(status_of(got), 200) << got;
  expect_still_serving();
}

TEST_F(LoopbackHostile, SlowHeadersAndOpenEventStreamsDoNotHoldTheServer) {
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server_->port()));
    ASSERT_TRUE(slow.back()->send("P"));
  }
  std::vector<std::unique_ptr<RawConnection>> streams;
  for (int i = 0; i < 32; ++i) {
    streams.push_back(std::make_unique<RawConnection>(server_->port()));
    ASSERT_TRUE(streams.back()->send(request(*server_, "GET", "/ipc/events", "")));
    EXPECT_NE(streams.back()->receive_until(": connected").find(": connected"), std::string::npos);
  }
  for (auto& s : slow) ASSERT_TRUE(s->send("O"));
  expect_still_serving();
  // Every stream still gets the events.
  server_->bridge().emit("test://ping", Json{{"n", 1}});
  for (auto& s : streams)
    EXPECT_NE(s->receive_until("test://ping").find(R"({"event":"test://ping","payload":{"n":1}})"), std::string::npos);

  // A client that never finishes its headers is dropped once the deadline passes.
  auto strict = start_server(LoopbackLimits{.header_deadline = 300ms});
  RawConnection dripping(strict->port());
  ASSERT_TRUE(dripping.send("GET /ipc/hello HTTP/1.1\r\n"));
  for (int i = 0; i < 50 && !dripping.closed(); ++i) {
    dripping.send("X");
    dripping.receive(100ms);
  }
  EXPECT_TRUE(dripping.closed());
}

}  // namespace
}  // namespace tcg::shell
