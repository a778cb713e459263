// The loopback bridge on a real socket: who may talk to it, the command round trip, the shell
// operations under --test-shell, event streams, the asset scope and the embedded files.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "shell/asset_scope.hpp"
#include "shell/loopback_server.hpp"
#include "support/fixture_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace tcg::shell {
namespace {

namespace fs = std::filesystem;

// Runs a LoopbackServer inside the test process and talks to it with a real HTTP client, so every
// check passes through the same sockets, headers and routes a page would use. The fixture builds
// the app state, then the server, then the client; invoke() posts a command with the token and
// returns the parsed reply, an object with "ok" and "value". The server is created with its test
// shell on, so opening a link or showing a dialog is recorded instead of carried out. Tests preset
// the next dialog's answer with plugin:test|set_dialog_answer and read the record with
// plugin:test|log.
class LoopbackServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server is handed a pointer into app_, so app_ must outlive it.
    server_ = std::make_unique<LoopbackServer>(&app_.state(), nullptr, embedded_assets(), true);
    // Port 0 lets the system pick a free port, so test programs running side by side do not
    // collide. The number is known only after bind, which is why the client is made last, from
    // port().
    ASSERT_TRUE(server_->bind(0));
    server_->start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    // A reply that takes longer than 30 seconds to come counts as none: the result is empty and
    // the test fails instead of hanging.
    client_->set_read_timeout(30, 0);
  }
  // The server goes first, while the state it points at is still whole. Member order gives the
  // same result if this step is skipped, since app_ is declared before server_ and so destroyed
  // after it.
  void TearDown() override { server_.reset(); }

  std::string host() const { return "127.0.0.1:" + std::to_string(server_->port()); }
  // Puts the token in the request header, the place where a plain call such as /ipc/hello accepts
  // it; the cases below show it refused there in a cookie or in the query.
  httplib::Headers with_token() const { return {{"X-Tallowmere-Token", server_->token()}}; }

  // A command that fails is still answered with status 200 and "ok": false, so callers look at
  // "ok" and not at the status. With no reply, or one that is not JSON, the failure is recorded
  // and a null value comes back.
  Json invoke(const std::string& cmd, Json args = Json::object()) {
    auto res =
        client_->Post("/ipc/invoke", with_token(), Json{{"cmd", cmd}, {"args", args}}.dump(), "application/json");
    // EXPECT and an explicit return, because gtest's ASSERT macros return without a value and so
    // cannot be used in a function that returns Json.
    EXPECT_TRUE(res);
    if (!res) return nullptr;
    EXPECT_EQ(res->status, 200) << res->body;
    auto parsed = parse_json(res->body);
    EXPECT_TRUE(parsed.ok()) << res->body;
    return parsed.ok() ? parsed.value() : Json();
  }

  test::TestApp app_;
  std::unique_ptr<LoopbackServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(LoopbackServerTest, RefusesRequestsWithoutTokenOrFromElsewhere) {
  const std::string port = std::to_string(server_->port());
  const std::string token = server_->token();
  // What a browser says of where a request comes from (Fetch Metadata).
  auto from = [&](const char* site, const char* mode, const char* dest, bool with_token = false) {
    // Browsers set these three headers themselves and let no script change them. Rows that leave
    // them out look like a program that is not a browser, and are judged by token, Host and
    // Origin.
    httplib::Headers h{{"Sec-Fetch-Site", site}, {"Sec-Fetch-Mode", mode}, {"Sec-Fetch-Dest", dest}};
    if (with_token) h.emplace("X-Tallowmere-Token", token);
    return h;
  };
  struct Case {
    const char* what;
    httplib::Headers headers;
    std::string path;
    int status;
  };
  // Read the rows in pairs that differ in one fact. With the token in its query, "/" opens for a
  // top-level navigation even from another site (200), yet the same address asked for as a script
  // or into an iframe gets 403. The right token in the header does not outweigh the Sec-Fetch
  // headers either: a same-site call that carries it is still refused.
  const Case cases[] = {
      {"no token", {}, "/ipc/hello", 403},
      {"wrong token", {{"X-Tallowmere-Token", std::string(64, '0')}}, "/ipc/hello", 403},
      {"wrong token in query", {}, "/?token=" + std::string(64, 'a'), 403},
      {"wrong cookie", {{"Cookie", "tallowmere_token=abc"}}, "/ipc/hello", 403},
      // Any program on this host can have the browser send a cookie: it carries nothing.
      {"cookie token", {{"Cookie", "theme=dark; tallowmere_token=" + token}}, "/ipc/hello", 403},
      {"token in a call's query", {}, "/ipc/hello?token=" + token, 403},
      {"foreign origin", {{"X-Tallowmere-Token", token}, {"Origin", "http://evil.example"}}, "/ipc/hello", 403},
      {"other port origin", {{"X-Tallowmere-Token", token}, {"Origin", "http://127.0.0.1:1"}}, "/ipc/hello", 403},
      {"wrong host", {{"X-Tallowmere-Token", token}, {"Host", "evil.example:" + port}}, "/ipc/hello", 403},
      {"rebound host", {{"X-Tallowmere-Token", token}, {"Host", "127.0.0.1.nip.io:" + port}}, "/ipc/hello", 403},
      {"header token", {{"X-Tallowmere-Token", token}}, "/ipc/hello", 200},
      {"own origin", {{"X-Tallowmere-Token", token}, {"Origin", "http://127.0.0.1:" + port}}, "/ipc/hello", 200},
      {"localhost form",
       {{"X-Tallowmere-Token", token}, {"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}},
       "/ipc/hello",
       200},
      // The interface's own files hold no data: a reload of the page without its token loads it.
      {"interface without token", {}, "/decks/12", 200},
      {"the page's own call", from("same-origin", "cors", "empty", true), "/ipc/hello", 200},
      {"an address typed by the user", from("none", "navigate", "document"), "/", 200},
      // Another port of this host is the same site; another host another site.
      {"another port's call with the token", from("same-site", "cors", "empty", true), "/ipc/hello", 403},
      {"another site's call with the token", from("cross-site", "no-cors", "empty", true), "/ipc/invoke", 403},
      {"another port's script", from("same-site", "no-cors", "script"), "/", 403},
      {"another port's navigation without the token", from("same-site", "navigate", "document"), "/", 403},
      {"another port's navigation with a wrong token", from("same-site", "navigate", "document"),
       "/?token=" + std::string(64, 'a'), 403},
      {"the first navigation, followed from another site", from("cross-site", "navigate", "document"),
       "/?token=" + token, 200},
      {"the token address as another site's script", from("same-site", "no-cors", "script"), "/?token=" + token, 403},
      {"the token address in another site's frame", from("same-site", "navigate", "iframe"), "/?token=" + token, 403},
      {"a frame of its own origin", from("same-origin", "navigate", "iframe", true), "/", 403},
      {"an object of its own origin", from("same-origin", "no-cors", "object", true), "/ipc/hello", 403},
  };
  // All rows go out as GET, also the one for /ipc/invoke, which is otherwise called by POST.
  for (const auto& c : cases) {
    auto res = client_->Get(c.path, c.headers);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
  }
  // A refused invoke runs nothing.
  for (const auto& headers : {httplib::Headers{}, from("same-site", "no-cors", "empty", true)}) {
    // The command is one that would succeed and leave a trace: an https address is within the
    // opener's scope, so a call that slipped through would appear in the log read below.
    auto res = client_->Post("/ipc/invoke", headers,
                             Json{{"cmd", "plugin:opener|open_url"}, {"args", {{"url", "https://x.example"}}}}.dump(),
                             "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
  }
  // The 403 shows only what was answered. The empty list shows that the command did not run before
  // the refusal was sent.
  EXPECT_EQ(invoke("plugin:test|log")["value"]["opened"], Json::array());
}

// No reply may be framed or used in another origin's page, refusals included; the page's address
// sets no cookie.
TEST_F(LoopbackServerTest, RepliesForbidFramingAndSetNoCookie) {
  struct Case {
    std::string path;
    httplib::Headers headers;
    int status;
  };
  // The rows cover the different ways out of the server: the page, an admitted call, a call
  // refused for its missing token, and a file refused for its path although the token is right.
  // The headers checked below must be on all of them.
  const Case cases[] = {
      {"/?token=" + server_->token(), {}, 200},
      {"/ipc/hello", with_token(), 200},
      {"/ipc/hello", {}, 403},
      {"/asset?path=/etc/passwd", with_token(), 403},
  };
  for (const auto& c : cases) {
    auto res = client_->Get(c.path, c.headers);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_FALSE(res->has_header("Set-Cookie")) << c.path;
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY") << c.path;
    EXPECT_EQ(res->get_header_value("Cross-Origin-Resource-Policy"), "same-origin") << c.path;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.path;
  }
  const std::string policy = client_->Get("/?token=" + server_->token())->get_header_value("Content-Security-Policy");
  // The leading "; " means the text is found only as a directive of its own that follows another
  // one.
  EXPECT_NE(policy.find("; frame-ancestors 'none'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
}

// A link's key admits that one link: the route and the path it was made for, under this run's token.
TEST_F(LoopbackServerTest, LinkKeysAdmitTheirOneLink) {
  // The value the page computes for the same inputs (bridge/linkKey.test.js checks it against node's HMAC).
  std::string sample_token;
  // Thirty-two times "ab" makes a fixed token of 64 characters. The server's own token would give
  // a different key, so it could not be compared with a constant.
  for (int i = 0; i < 32; ++i) sample_token += "ab";
  EXPECT_EQ(link_key(sample_token, "/asset", "/c/small/a.jpg"),
            "c77a333fe7bfb293500819dc4315236ef6628d5256c06c97de7e525cfebc6ae1");

  fs::path cache;
  {
    // The path is copied out in its own block so that the lock is released before any request is
    // sent. Held longer, it could block a server thread that needs the cache folder to answer.
    auto lock = app_.state().cache_dir.lock();
    ASSERT_TRUE(lock.ok());
    cache = **lock;
  }
  fs::create_directories(cache / "small");
  // The space has to be escaped in the request's query, while the key is made from the plain path.
  // The first row therefore passes only if the server undoes the escaping before it checks the
  // key.
  const std::string picture = (cache / "small" / "a b.jpg").string();
  const std::string other = (cache / "small" / "c.jpg").string();
  std::ofstream(picture, std::ios::binary) << "jpeg a";
  std::ofstream(other, std::ios::binary) << "jpeg c";
  const std::string key = server_->link_key("/asset", picture);
  struct Case {
    const char* what;
    httplib::Params params;
    int status;
  };
  // Each refused row changes one thing about the admitted one: the path asked for, the key left
  // out, the route the key was made for, the token it was made under, or the key replaced by the
  // token itself.
  const Case cases[] = {
      {"its picture", {{"path", picture}, {"key", key}}, 200},
      {"another picture", {{"path", other}, {"key", key}}, 403},
      {"no key", {{"path", picture}}, 403},
      {"the key of the download route", {{"path", picture}, {"key", server_->link_key("/ipc/download", picture)}}, 403},
      {"another run's key", {{"path", picture}, {"key", link_key(random_token(), "/asset", picture)}}, 403},
      {"the token as the key", {{"path", picture}, {"key", server_->token()}}, 403},
  };
  for (const auto& c : cases) {
    // The headers are empty, so nothing but the key can admit the request.
    auto res = client_->Get("/asset", c.params, httplib::Headers{});
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    if (c.status == 200) {
      EXPECT_EQ(res->body, "jpeg a") << c.what;
    }
  }
  // A key admits only what the browser loads by itself: no call, and no picture for another site.
  auto call = client_->Get("/ipc/hello?key=" + server_->link_key("/ipc/hello", ""));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->status, 403);
  // The same picture and key got 200 above. Only the Sec-Fetch headers are new, so the check of
  // where a request comes from applies on top of the key.
  auto refused = client_->Get(
      "/asset", httplib::Params{{"path", picture}, {"key", key}},
      httplib::Headers{{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "no-cors"}, {"Sec-Fetch-Dest", "image"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);

  // The event stream by its key.
  std::string received;
  httplib::Client sse("127.0.0.1", server_->port());
  // The receiver returns false once the greeting has arrived, which makes httplib drop the
  // connection and Get return. No second thread is needed, since the greeting comes without any
  // event being emitted.
  sse.Get("/ipc/events?key=" + server_->link_key("/ipc/events", ""), [&](const char* data, size_t len) {
    received.append(data, len);
    return received.find(": connected") == std::string::npos;
  });
  EXPECT_NE(received.find(": connected"), std::string::npos);
  // This request does carry a key, but one made for /asset and the picture, so the event route
  // refuses it.
  auto keyless = client_->Get("/ipc/events?key=" + key);
  ASSERT_TRUE(keyless);
  EXPECT_EQ(keyless->status, 403);
}

TEST_F(LoopbackServerTest, CommandsAndShellOperations) {
  Json settings = invoke("get_all_settings");
  EXPECT_EQ(settings["ok"], true);
  EXPECT_TRUE(settings["value"].is_object());

  struct Case {
    std::string cmd;
    Json args;
    bool ok;
    Json value;
  };
  // The order of rows matters. The answer "/tmp/picked.csv" is set first, the open dialog uses it
  // up, and the save dialog after it gets null, as if cancelled. Names are matched to the letter:
  // a capital or a trailing space makes a command unknown. The three refusal texts differ by
  // cause: not found, not supported, not allowed.
  const Case cases[] = {
      {"Get_deck", {}, false, "Command Get_deck not found"},
      {"get_all_settings ", {}, false, "Command get_all_settings  not found"},
      {"plugin:app|version", {}, true, "0.7.2"},
      {"plugin:updater|install", {}, false, "Command plugin:updater|install is not supported"},
      {"plugin:window|set_title", {{"title", "x"}}, false, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, false, "Not allowed to open url file:///etc/passwd"},
      {"plugin:opener|open_url", {{"url", "https://scryfall.com/card/x"}}, true, nullptr},
      {"plugin:opener|open_url", {{"url", "mailto:a@b.example"}}, true, nullptr},
      {"plugin:test|set_dialog_answer", {{"answer", "/tmp/picked.csv"}}, true, nullptr},
      {"plugin:dialog|open", {{"options", {{"multiple", false}}}}, true, "/tmp/picked.csv"},
      {"plugin:dialog|save", {{"options", {{"defaultPath", "deck.txt"}}}}, true, nullptr},
      {"plugin:process|restart", {}, true, nullptr},
  };
  for (const auto& c : cases) {
    Json r = invoke(c.cmd, c.args);
    EXPECT_EQ(r["ok"], c.ok) << c.cmd << " " << r.dump();
    EXPECT_EQ(r["value"], c.value) << c.cmd << " " << r.dump();
  }
  Json log = invoke("plugin:test|log")["value"];
  // The file address was refused before it reached the opener, so only the two admitted addresses
  // are recorded, in call order.
  EXPECT_EQ(log["opened"], Json::array({"https://scryfall.com/card/x", "mailto:a@b.example"}));
  EXPECT_EQ(log["restarts"], 1);
  // Both dialogs are logged with the options they were given, also the one that got no answer.
  EXPECT_EQ(log["dialogs"], Json::array({Json{{"multiple", false}}, Json{{"defaultPath", "deck.txt"}}}));
  EXPECT_FALSE(server_->restart_requested());  // the test shell only records

  // Posted directly because invoke() expects status 200. A body that cannot be parsed names no
  // command to answer for, so it is the request itself that fails, with 400.
  auto bad = client_->Post("/ipc/invoke", with_token(), "{not json", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

// A reply goes out in ASCII, every character beyond it as a \u escape, and reads as the same value.
TEST_F(LoopbackServerTest, RepliesAreAsciiWithTheSameValue) {
  // The first card is U+1F0A1: less 0x10000 that leaves 0xF0A1, which splits into the pair D83C
  // and DCA1. The last text is a typed backslash followed by u00e9; its backslash must be escaped
  // in the reply, or it would read back as é.
  const Json texts = Json::array({
      "Æther Vial",
      "Creature — Elf Druid",
      "naïve café",
      "\xF0\x9F\x82\xA1 ace",                            // beyond the 16-bit range: a surrogate pair
      "line\xE2\x80\xA8separator\xE2\x80\xA9paragraph",  // U+2028, U+2029
      "quote \" backslash \\ tab \t new line \n \x01",   // the escapes the text already had
      "\\u00e9 as it is typed",
  });
  // Returns the body as it came. invoke() would parse it and so hide whether a character was sent
  // escaped or raw.
  auto raw = [&](const Json& call) {
    auto res = client_->Post("/ipc/invoke", with_token(), call.dump(), "application/json");
    EXPECT_TRUE(res);
    return res ? res->body : std::string();
  };
  auto ascii = [](const std::string& text) {
    // The cast is needed where char is signed: byte 0xC3 would be -61 there, which is below 0x80
    // and would pass as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  // The preset dialog answer serves as an echo: the first case gets the whole array back as its
  // value.
  invoke("plugin:test|set_dialog_answer", {{"answer", texts}});
  struct Case {
    Json call;
    Json reply;
  };
  const Case cases[] = {
      {{{"cmd", "plugin:dialog|open"}, {"args", Json::object()}}, {{"ok", true}, {"value", texts}}},
      {{{"cmd", "list_sets—é"}, {"args", Json::object()}}, {{"ok", false}, {"value", "Command list_sets—é not found"}}},
  };
  for (const Case& c : cases) {
    const std::string body = raw(c.call);
    SCOPED_TRACE(body);
    EXPECT_TRUE(ascii(body));
    EXPECT_NE(body.find("\\u2014"), std::string::npos);
    auto parsed = parse_json(body);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(*parsed, c.reply);
  }
}

TEST_F(LoopbackServerTest, EventStreamDeliversEmittedEvents) {
  std::mutex m;
  std::condition_variable cv;
  std::string received;
  // Get blocks until its receiver returns false, so the stream is read on a thread of its own
  // while the test emits.
  std::thread reader([&] {
    httplib::Client sse("127.0.0.1", server_->port());
    sse.Get("/ipc/events", with_token(), [&](const char* data, size_t len) {
      std::lock_guard lock(m);
      received.append(data, len);
      cv.notify_all();
      // True means keep reading. Data may arrive in pieces of any size, so the test looks at all
      // the text so far: first for the start of an event, then for the closing brace and blank
      // line that end it.
      return received.find("\n\ndata: ") == std::string::npos ||
             received.find("}\n\n", received.find("data: ")) == std::string::npos;
    });
  });
  {
    std::unique_lock lock(m);
    // The event must not be emitted before the stream is open, as it might then have no listener;
    // the greeting shows that it is.
    ASSERT_TRUE(
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return received.find(": connected") != std::string::npos; }));
  }
  server_->bridge().emit("sync://progress", Json{{"phase", "cards"}, {"processed", 3}, {"total", 9}, {"message", "ü"}});
  {
    std::unique_lock lock(m);
    // Until "data: " has arrived the inner find gives npos, and a search starting at npos finds
    // nothing, so the condition stays false.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30),
                            [&] { return received.find("}\n\n", received.find("data: ")) != std::string::npos; }));
  }
  // After the join no other thread touches the text, so it can be read without the lock.
  reader.join();
  size_t at = received.find("data: ");
  // Skips the six characters of "data: " and stops at the blank line. With "data: " at 13 and the
  // blank line at 80, it takes 80 - 13 - 6 = 61 characters from position 19.
  std::string line = received.substr(at + 6, received.find("\n\n", at) - at - 6);
  auto event = parse_json(line);
  ASSERT_TRUE(event.ok()) << line;
  EXPECT_EQ(*event, (Json{{"event", "sync://progress"},
                          {"payload", {{"phase", "cards"}, {"processed", 3}, {"total", 9}, {"message", "ü"}}}}));
}

TEST_F(LoopbackServerTest, AssetsOnlyFromCacheAndDeckCovers) {
  fs::path cache;
  {
    auto lock = app_.state().cache_dir.lock();
    ASSERT_TRUE(lock.ok());
    cache = **lock;
  }
  const fs::path covers = app_.data_dir() / "deck_covers";
  fs::create_directories(cache / "small");
  fs::create_directories(covers);
  auto write = [](const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; };
  write(cache / "small" / "abc.jpg", "jpeg bytes");
  write(covers / "7.png", "png bytes");
  write(app_.data_dir() / "secret.txt", "secret");
  // The link's own path lies in the cache but its target does not, so a check of the path's text
  // alone would let it through.
  fs::create_symlink(app_.data_dir() / "secret.txt", cache / "link.jpg");
  // This folder's name begins with "deck_covers", so comparing paths as plain strings would take
  // it for part of the covers folder.
  fs::create_directories(app_.data_dir() / "deck_covers_extra");
  write(app_.data_dir() / "deck_covers_extra" / "x.png", "neighbour");

  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  // Paths are judged by where they lead: "small/../small/abc.jpg" stays in the cache and is
  // served, "../secret.txt" climbs out and is not. A missing file gets the same 403 as a forbidden
  // one, and so do the cache folder itself, a relative path and an empty one.
  const Case cases[] = {
      {(cache / "small" / "abc.jpg").string(), 200, "jpeg bytes"},
      {(covers / "7.png").string(), 200, "png bytes"},
      {(cache / "small" / ".." / "small" / "abc.jpg").string(), 200, "jpeg bytes"},
      {(app_.data_dir() / "secret.txt").string(), 403, ""},
      {(cache / "link.jpg").string(), 403, ""},
      {(cache / ".." / "secret.txt").string(), 403, ""},
      {(app_.data_dir() / "deck_covers_extra" / "x.png").string(), 403, ""},
      {app_.state().db_path().string(), 403, ""},
      {cache.string(), 403, ""},
      {(cache / "missing.jpg").string(), 403, ""},
      {"small/abc.jpg", 403, ""},
      {"/etc/passwd", 403, ""},
      {"", 403, ""},
  };
  for (const auto& c : cases) {
    httplib::Params params{{"path", c.path}};
    auto res = client_->Get("/asset", params, with_token());
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(res->body, c.body) << c.path;
    }
  }
  // The file holds the plain text "jpeg bytes", so the type can only come from its name.
  EXPECT_EQ(client_->Get("/asset?path=" + (cache / "small" / "abc.jpg").string(), with_token())
                ->get_header_value("Content-Type"),
            "image/jpeg");
}

// Over --serve, as from any script in the page: a named file is reached only after the user chose it
// in a dialog; a picked cache folder gets the program's own folder inside it, and the asset route
// serves only that folder's images, never the picked folder's other files.
TEST_F(LoopbackServerTest, FilesOnlyThroughTheUsersChoice) {
  test::TempDir home;
  const fs::path secret = home.path() / "secret.key";
  std::ofstream(secret, std::ios::binary) << "key";
  // The three commands share this part of their refusal text, so one check serves them all.
  auto refused = [&](const std::string& cmd, const Json& args) {
    Json r = invoke(cmd, args);
    EXPECT_EQ(r["ok"], false) << cmd;
    EXPECT_NE(r["value"].get<std::string>().find("was not chosen in"), std::string::npos) << r.dump();
  };
  // "YQ==" is base64 for the single letter a. Had the write gone through, the file would hold "a"
  // and not "key" when it is read again below.
  refused("save_binary", {{"path", secret.string()}, {"dataBase64", "YQ=="}});
  refused("read_text_file", {{"path", "/etc/passwd"}});
  refused("set_cache_location", {{"path", "/"}});
  // The same call succeeds further down, and only the folder dialog lies between the two.
  refused("set_cache_location", {{"path", home.path().string()}});
  EXPECT_EQ(test::read_file(secret), "key");

  // The folder dialog, then the same calls the page makes.
  EXPECT_EQ(invoke("plugin:test|set_dialog_answer", {{"answer", home.path().string()}})["ok"], true);
  EXPECT_EQ(invoke("plugin:dialog|open", {{"options", {{"directory", true}}}})["value"], home.path().string());
  EXPECT_EQ(invoke("set_cache_location", {{"path", home.path().string()}})["ok"], true);
  const fs::path cache = home.path() / "tallowmere-image-cache";
  EXPECT_EQ(invoke("get_paths")["value"]["cache_dir"], cache.string());
  fs::create_directories(cache / "small");
  std::ofstream(cache / "small" / "abc.jpg", std::ios::binary) << "jpeg";
  std::ofstream(cache / "loose.jpg", std::ios::binary) << "loose";
  // The secret lies in the picked folder, one level above the program's own. loose.jpg is in the
  // program's folder but directly in it, not in a subfolder such as small, and is refused too.
  for (const auto& [path, status] : std::vector<std::pair<fs::path, int>>{
           {cache / "small" / "abc.jpg", 200}, {secret, 403}, {cache / "loose.jpg", 403}, {"/etc/shadow", 403}}) {
    auto res = client_->Get("/asset", httplib::Params{{"path", path.string()}}, with_token());
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, status) << path;
  }

  // A save dialog's answer may be written.
  const fs::path out = home.path() / "out.png";
  invoke("plugin:test|set_dialog_answer", {{"answer", out.string()}});
  invoke("plugin:dialog|save", {{"options", {{"defaultPath", "out.png"}}}});
  // The path is accepted because the save dialog has just returned it. The same command was
  // refused for a path that no dialog had given.
  EXPECT_EQ(invoke("save_binary", {{"path", out.string()}, {"dataBase64", "YQ=="}})["ok"], true);
  EXPECT_EQ(test::read_file(out), "a");

  // A doubled member over the loopback face too.
  auto doubled = client_->Post("/ipc/invoke", with_token(),
                               R"({"cmd":"create_deck","args":{"deck":{"name":"A","name":"B","format":"casual"}}})",
                               "application/json");
  ASSERT_TRUE(doubled);
  EXPECT_NE(doubled->body.find("duplicate field `name`"), std::string::npos) << doubled->body;
}

TEST_F(LoopbackServerTest, ServesEmbeddedFilesWithPolicyHashes) {
  auto index = client_->Get("/", with_token());
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  const std::string policy = index->get_header_value("Content-Security-Policy");
  ASSERT_FALSE(policy.empty());
  // A path that belongs to the interface's own routing gets the index page, so reloading /decks/12
  // starts the interface instead of failing.
  auto route = client_->Get("/decks/12", with_token());
  ASSERT_TRUE(route);
  EXPECT_EQ(route->body, index->body);

  int scripts = 0;
  for (const WebAsset& f : embedded_assets().files) {
    std::string key(f.key);
    if (!key.ends_with(".js")) continue;
    auto res = client_->Get(key, with_token());
    ASSERT_TRUE(res) << key;
    ASSERT_EQ(res->status, 200) << key;
    // The policy travels with the page, not with the scripts it loads.
    EXPECT_TRUE(res->get_header_value("Content-Security-Policy").empty()) << key;
    unsigned char digest[crypto_hash_sha256_BYTES];
    // The hash is taken over the bytes as received, so a script that differs from the one the
    // policy was made for fails here.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(res->body.data()), res->body.size());
    // The 32 bytes of the digest become 44 characters with padding, and the macro adds one for the
    // closing zero. The policy uses this standard alphabet with its padding, so another variant
    // would not match.
    char b64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    EXPECT_NE(policy.find(std::string("'sha256-") + b64 + "'"), std::string::npos) << key;
    ++scripts;
  }
  // Without this the loop would also pass if no script were embedded at all.
  EXPECT_GT(scripts, 0);
}

}  // namespace
}  // namespace tcg::shell
