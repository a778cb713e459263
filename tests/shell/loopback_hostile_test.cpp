// The loopback server against careless and hostile clients, on real sockets: deep JSON, bodies over
// the limit, refused requests with bodies left unread, slow headers and many open event streams, and the
// browser face's uploads and downloads. The program must answer every real request and live on.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "collection/collection_import.hpp"
#include "decks/deck_covers.hpp"
#include "shell/loopback_server.hpp"
#include "support/fixture_server.hpp"
#include "support/temp_dir.hpp"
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
    std::string r = std::string(method) + " " + std::string(path) +
                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    if (with_token) r += "X-Tallowmere-Token: " + server.token() + "\r\n";
    if (method == "POST")
      r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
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
  const std::string over_cap = "POST /ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                               "\r\nX-Tallowmere-Token: " + server_->token() + "\r\nContent-Length: 104857600\r\n\r\n" +
                               std::string(65536, ' ');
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

// The browser face (no scripted test shell): files the user chose arrive as uploads, files the page
// saves leave as downloads, each through the transfers folder of the data folder.
class BrowserFace : public LoopbackHostile {
 protected:
  void SetUp() override {
    server_ = std::make_unique<LoopbackServer>(&app_.state(), nullptr, embedded_assets(), false);
    ASSERT_TRUE(server_->bind(0));
    server_->start();
  }
  std::filesystem::path transfers() const { return app_.data_dir() / "transfers"; }
  // The files in the transfers folder.
  size_t transfer_files() const {
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(transfers(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      n += it->is_regular_file() ? 1 : 0;
    return n;
  }
  // Each request on a connection of its own, which the server closes after its reply.
  std::string upload(std::string_view query, const std::string& bytes) {
    RawConnection c(server_->port());
    std::string r = "POST /ipc/upload?" + std::string(query) +
                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) +
                    "\r\nX-Tallowmere-Token: " + server_->token() +
                    "\r\nConnection: close\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" + bytes;
    EXPECT_TRUE(c.send(r));
    return c.receive();
  }
  Json call(const std::string& cmd, const Json& args) {
    RawConnection c(server_->port());
    EXPECT_TRUE(c.send(request(*server_, "POST", "/ipc/invoke", Json{{"cmd", cmd}, {"args", args}}.dump(), true,
                               "Connection: close\r\n")));
    std::string reply = c.receive();
    auto parsed = parse_json(body_of(reply));
    EXPECT_TRUE(parsed.ok()) << reply;
    return parsed.ok() ? parsed.value() : Json();
  }
  std::string get(const std::string& path) {
    RawConnection c(server_->port());
    EXPECT_TRUE(c.send(request(*server_, "GET", path, "", true, "Connection: close\r\n")));
    return c.receive();
  }
  std::string download(const std::string& path) {
    std::string query;
    for (unsigned char ch : path) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", ch);
      query += std::isalnum(ch) || ch == '/' || ch == '.' ? std::string(1, static_cast<char>(ch)) : std::string(hex);
    }
    return get("/ipc/download?path=" + query);
  }
  template <class Check>
  void wait_for(const char* what, Check check) {
    for (auto deadline = std::chrono::steady_clock::now() + 10s; !check();) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << what;
      std::this_thread::sleep_for(5ms);
    }
  }
};

TEST_F(BrowserFace, AChosenFileServesOneCallAndASavedFileIsDownloadedOnce) {
  const Json hello = parse_json(body_of(get("/ipc/hello"))).value();
  EXPECT_EQ(hello["files"], "browser");
  EXPECT_EQ(hello["uploadLimits"]["import_collection_csv"], kMaxCsvFileBytes);
  EXPECT_EQ(hello["uploadLimits"]["set_deck_cover"], decks::kMaxCoverBytes);
  EXPECT_TRUE(hello["uploadLimits"]["import_backup"].is_null());

  // Open: the upload's answer is a path the import may read, once.
  const std::string csv = "Name,Set,CollectorNumber,Quantity\nNo Such Card,tst,1,2\n";
  std::string reply = upload("for=import_collection_csv&name=my%20list.csv", csv);
  ASSERT_EQ(status_of(reply), 200) << reply;
  const std::string path = parse_json(body_of(reply)).value()["value"];
  EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(), transfers());
  EXPECT_EQ(std::filesystem::path(path).filename(), "my list.csv");
  EXPECT_EQ(test::read_file(path), csv);
  // Granted for reading only, as an open dialog's answer.
  EXPECT_NE(call("export_collection_csv", {{"path", path}})["value"].get<std::string>().find(
                "was not chosen in a save dialog"),
            std::string::npos);
  Json imported = call("import_collection_csv", {{"path", path}});
  ASSERT_EQ(imported["ok"], true) << imported;
  EXPECT_EQ(imported["value"]["unmatched"], Json::array({"No Such Card"}));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(call("import_collection_csv", {{"path", path}})["ok"], false);

  // Save: the dialog answers a path of its own under the suggested name; the page downloads it once.
  Json saved = call("plugin:dialog|save", {{"options", {{"defaultPath", "tallowmere-collection.csv"}}}});
  ASSERT_EQ(saved["ok"], true) << saved;
  const std::string target = saved["value"];
  EXPECT_EQ(std::filesystem::path(target).parent_path().parent_path(), transfers());
  EXPECT_EQ(download(target).substr(0, 12), "HTTP/1.1 404");  // nothing written yet
  saved = call("plugin:dialog|save", {{"options", {{"defaultPath", "/etc/Zoë's list.csv"}}}});
  const std::string unwritten = saved["value"];
  EXPECT_EQ(std::filesystem::path(unwritten).filename(), "Zoë's list.csv");
  EXPECT_EQ(call("export_collection_csv", {{"path", unwritten}})["ok"], true);
  std::string served = download(unwritten);
  EXPECT_EQ(status_of(served), 200) << served.substr(0, 300);
  EXPECT_NE(
      served.find(
          "Content-Disposition: attachment; filename=\"Zo___s list.csv\"; filename*=UTF-8''Zo%C3%AB%27s%20list.csv"),
      std::string::npos)
      << served.substr(0, 400);
  EXPECT_EQ(body_of(served).rfind("Name,Set,CollectorNumber,Quantity", 0), 0u) << body_of(served);
  EXPECT_FALSE(std::filesystem::exists(unwritten));
  EXPECT_EQ(status_of(download(unwritten)), 404);

  // The browser chooses files to open itself; the shell's open dialog is no way round the upload.
  EXPECT_EQ(call("plugin:dialog|open", {{"options", Json::object()}})["ok"], false);
  EXPECT_EQ(transfer_files(), 0u);
}

TEST_F(BrowserFace, HostileUploadsAndDownloadsAreRefused) {
  const std::string port = std::to_string(server_->port());
  auto head = [&](std::string_view query, uint64_t length, bool token = true) {
    return "POST /ipc/upload?" + std::string(query) + " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" +
           (token ? "X-Tallowmere-Token: " + server_->token() + "\r\n" : "") +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  struct Case {
    const char* what;
    std::string head;  // the body is never sent: each is refused on its headers alone
    int status;
  };
  const Case cases[] = {
      {"over the job's cap", head("for=set_deck_cover&name=big.png", decks::kMaxCoverBytes + 1), 413},
      {"a name with ../", head("for=import_collection_csv&name=../../evil.csv", 10), 400},
      {"a name with an escaped /", head("for=import_collection_csv&name=..%2Fevil.csv", 10), 400},
      {"the name ..", head("for=import_collection_csv&name=..", 10), 400},
      {"no name", head("for=import_collection_csv", 10), 400},
      {"a command that takes no upload", head("for=save_binary&name=x.png", 10), 400},
      {"no token", head("for=import_collection_csv&name=a.csv", 10, false), 403},
      {"no length",
       "POST /ipc/upload?for=import_collection_csv&name=a.csv HTTP/1.1\r\nHost: 127.0.0.1:" + port +
           "\r\nX-Tallowmere-Token: " + server_->token() + "\r\nTransfer-Encoding: chunked\r\n\r\n",
       411},
  };
  for (const auto& c : cases) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.send(c.head)) << c.what;
    std::string got = conn.receive(30s);
    EXPECT_EQ(status_of(got), c.status) << c.what << ": " << got.substr(0, 300);
    EXPECT_TRUE(conn.closed()) << c.what;
  }
  EXPECT_EQ(transfer_files(), 0u);
  EXPECT_FALSE(std::filesystem::exists(app_.data_dir() / "evil.csv"));
  EXPECT_FALSE(std::filesystem::exists(app_.data_dir().parent_path() / "evil.csv"));

  // An upload cut short leaves nothing behind.
  {
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.send(head("for=import_collection_csv&name=cut.csv", 1000) + "Name,Quantity\n"));
    wait_for("the upload's file", [&] { return transfer_files() == 1; });
  }
  wait_for("the cut upload to go", [&] { return transfer_files() == 0; });
  // Nothing that was not offered is served: the database, a file beside an offer, an upload.
  const std::string uploaded =
      parse_json(body_of(upload("for=import_collection_csv&name=a.csv", "x"))).value()["value"];
  const std::string offered = call("plugin:dialog|save", {{"options", {{"defaultPath", "b.csv"}}}})["value"];
  std::filesystem::create_directories(std::filesystem::path(offered).parent_path());
  for (const std::string& path : {(app_.data_dir() / "tallowmere.db").string(), uploaded,
                                  std::filesystem::path(offered).replace_filename("c.csv").string(),
                                  offered + "/../../x/b.csv", std::string("/etc/passwd")}) {
    EXPECT_EQ(status_of(download(path)), 404) << path;
  }
  EXPECT_TRUE(std::filesystem::exists(app_.data_dir() / "tallowmere.db"));
  // A download without the token, or with the key of another link; then with its own link's key, as
  // the page's download link has it.
  EXPECT_EQ(call("export_collection_csv", {{"path", offered}})["ok"], true);
  for (const auto& [key, status] :
       std::vector<std::pair<std::string, int>>{{"", 403},
                                                {server_->link_key("/asset", offered), 403},
                                                {server_->link_key("/ipc/download", offered), 200}}) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.send(request(*server_, "GET", "/ipc/download?path=" + offered + "&key=" + key, "", false)));
    EXPECT_EQ(status_of(conn.receive()), status) << key;
  }
  expect_still_serving();
}

// Another process on this machine swaps a link in for an offer's folder, its file or the transfers
// folder itself: the download serves nothing through it and removes the link alone, never what it
// names; so does the removal of an upload once its call is answered.
TEST_F(BrowserFace, TransfersNeverFollowALinkPutInTheirPlace) {
  namespace fs = std::filesystem;
  test::TempDir outside;
  const fs::path kept = outside.path() / "b.csv";
  auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
  auto gone = [](const fs::path& p) { return !fs::exists(fs::symlink_status(p)); };
  struct Case {
    const char* what;
    bool upload;  // an upload's folder, else a save's
    // Puts the link in place; the file the transfer's path now leads to.
    std::function<fs::path(const fs::path& transfer)> swap;
    bool link_removed;  // the download (or the call) removes the link itself
  };
  const Case cases[] = {
      {"the offer's folder", false,
       [&](const fs::path& transfer) {
         fs::remove_all(transfer.parent_path());
         fs::create_directory_symlink(outside.path(), transfer.parent_path());
         return kept;
       },
       true},
      {"the offered file", false,
       [&](const fs::path& transfer) {
         fs::remove(transfer);
         fs::create_symlink(kept, transfer);
         return kept;
       },
       true},
      {"the upload's folder", true,
       [&](const fs::path& transfer) {
         fs::remove_all(transfer.parent_path());
         fs::create_directory_symlink(outside.path(), transfer.parent_path());
         return kept;
       },
       true},
      // Last: the transfers folder stays a link until the face stops, which removes the link alone.
      {"the transfers folder", false,
       [&](const fs::path& transfer) {
         const fs::path beyond = outside.path() / transfer.parent_path().filename();
         fs::create_directories(beyond);
         write(beyond / "b.csv", "outside");
         fs::rename(transfers(), app_.data_dir() / "moved-transfers");
         fs::create_directory_symlink(outside.path(), transfers());
         return beyond / "b.csv";
       },
       false},
  };
  for (const auto& c : cases) {
    write(kept, "outside");
    fs::path transfer;
    if (c.upload) {
      const std::string reply = upload("for=import_collection_csv&name=b.csv", "Name,Quantity\n");
      ASSERT_EQ(status_of(reply), 200) << c.what << reply;
      transfer = parse_json(body_of(reply)).value()["value"].get<std::string>();
    } else {
      transfer = call("plugin:dialog|save", {{"options", {{"defaultPath", "b.csv"}}}})["value"].get<std::string>();
      ASSERT_EQ(call("export_collection_csv", {{"path", transfer.string()}})["ok"], true) << c.what;
    }
    const fs::path victim = c.swap(transfer);
    if (c.upload) {
      call("import_collection_csv", {{"path", transfer.string()}});
    } else {
      EXPECT_EQ(status_of(download(transfer.string())), 404) << c.what;
    }
    EXPECT_EQ(test::read_file(victim), "outside") << c.what;
    EXPECT_TRUE(fs::is_directory(outside.path())) << c.what;
    if (c.link_removed) {
      EXPECT_TRUE(gone(transfer.parent_path())) << c.what;
    }
  }
  server_.reset();
  EXPECT_TRUE(gone(transfers()));
  EXPECT_EQ(test::read_file(kept), "outside");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace tcg::shell
