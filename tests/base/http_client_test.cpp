/*
 * Drives the HTTP client against local servers and checks what its caller gets back. Each test
 * registers replies by path on a FixtureServer, builds a request with get(), changes only the
 * fields it is about, and inspects the result together with the server's own request counts. An
 * HTTP error status still comes back as a result, while refused redirects, stalls, cut bodies and
 * exceeded caps come back as Network errors. The https tests put a TlsServer in front of the same
 * fixture server, so replies and counts are shared between both addresses.
 */
#include "base/http.hpp"

#include <gtest/gtest.h>

#include "support/fixture_server.hpp"
#include "support/tls_server.hpp"

namespace tcg {
namespace {

using test::FixtureReply;
using test::FixtureServer;

// Leaves redirects, time-outs, caps and the certificate file at their defaults, so a test that
// depends on one sets it visibly.
http::Request get(const std::string& url) {
  http::Request r;
  r.url = url;
  r.user_agent = "TallowmereTCG/test";
  return r;
}

TEST(HttpClient, ReturnsStatusHeadersAndBodyAndSendsUserAgent) {
  FixtureServer server;
  auto reply = FixtureReply::json(R"({"ok":true})", 503);
  reply.headers.emplace_back("X-Thing", "7");
  server.serve("/a", reply);
  auto res = http::fetch(get(server.url("/a")));
  ASSERT_TRUE(res.ok()) << res.error().display();
  // A 503 is a completed exchange: the result is ok() and carries the body, and only success()
  // tells it from a 2xx.
  EXPECT_EQ(res->status, 503);
  EXPECT_FALSE(res->success());
  EXPECT_EQ(res->body, R"({"ok":true})");
  // Sent as X-Thing and looked up as x-thing: header names match without regard to case.
  EXPECT_EQ(res->header("x-thing").value_or(""), "7");
  EXPECT_EQ(server.last_header("/a", "User-Agent"), "TallowmereTCG/test");
  EXPECT_EQ(server.last_header("/a", "Accept-Encoding"), "");
}

TEST(HttpClient, FollowsRedirectsAndReadsChunkedBodies) {
  FixtureServer server;
  FixtureReply chunked = FixtureReply::json("[1,2,3]");
  chunked.chunked = true;
  server.serve("/target", chunked);
  FixtureReply hop;
  hop.redirect_to = server.url("/target");
  server.serve("/hop", hop);
  auto res = http::fetch(get(server.url("/hop")));
  ASSERT_TRUE(res.ok()) << res.error().display();
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "[1,2,3]");
  // final_url names the address that answered, not the one asked for.
  EXPECT_EQ(res->final_url, server.url("/target"));
  EXPECT_EQ(server.requests("/hop"), 1);
  EXPECT_EQ(server.requests("/target"), 1);
}

// A redirect stays within the service's origin: a relative or same-origin one is followed, one to
// another origin (another port is another origin) fails the request before it is followed, also as
// the second hop of a chain; a request that allows any redirect follows it.
TEST(HttpClient, RedirectsLeavingTheOriginAreRefused) {
  FixtureServer server, elsewhere;
  elsewhere.serve("/target", FixtureReply::json("\"elsewhere\""));
  server.serve("/target", FixtureReply::json("\"home\""));
  auto redirect = [](std::string to) {
    FixtureReply r;
    r.redirect_to = std::move(to);
    return r;
  };
  server.serve("/relative", redirect("/target"));
  server.serve("/away", redirect(elsewhere.url("/target")));
  server.serve("/chain", redirect("/away"));
  // Takes the port from the end of the base URL and keeps it, changing only the host's name. The
  // refusal below therefore rests on how the host is written, not on the machine it leads to.
  server.serve("/by-name",
               redirect("http://localhost:" + server.base_url().substr(server.base_url().rfind(':') + 1) + "/target"));

  auto home = http::fetch(get(server.url("/relative")));
  ASSERT_TRUE(home.ok()) << home.error().display();
  EXPECT_EQ(home->body, "\"home\"");
  for (const char* path : {"/away", "/chain", "/by-name"}) {
    auto res = http::fetch(get(server.url(path)));
    ASSERT_FALSE(res.ok()) << path;
    EXPECT_EQ(res.error().kind(), AppError::Kind::Network) << path;
    EXPECT_NE(res.error().display().find("redirect refused"), std::string::npos) << res.error().display();
  }
  // Checked before the request that allows any redirect, since that one does reach this server.
  EXPECT_EQ(elsewhere.requests("/target"), 0);

  http::Request any = get(server.url("/away"));
  any.redirects = http::Redirects::any;
  auto followed = http::fetch(any);
  ASSERT_TRUE(followed.ok()) << followed.error().display();
  EXPECT_EQ(followed->body, "\"elsewhere\"");
}

// Over https (a loopback TLS face with a certificate of its own): the certificate is checked against the
// system's store unless the request names another; a same-origin redirect is followed, one to http fails
// the request, also on the same host and port.
TEST(HttpClient, HttpsIsCheckedAndNeverRedirectedToHttp) {
  FixtureServer server;
  // The TLS server is given the fixture server's port as its backend, so paths served on `server`
  // are also reachable under the https origin.
  const int backend = std::stoi(server.base_url().substr(server.base_url().rfind(':') + 1));
  test::TlsServer tls(static_cast<uint16_t>(backend));
  const std::string origin = "https://localhost:" + std::to_string(tls.port());
  server.serve("/target", FixtureReply::json("\"home\""));
  FixtureReply up, down;
  up.redirect_to = "/target";
  // Same host and port as the https origin, so the scheme is the only difference left to refuse.
  down.redirect_to = "http://localhost:" + std::to_string(tls.port()) + "/target";
  server.serve("/up", up);
  server.serve("/down", down);

  // No ca_file is set, so the system's store decides, and the test server's own certificate is not
  // in it.
  auto untrusted = http::fetch(get(origin + "/target"));
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(untrusted.error().kind(), AppError::Kind::Network);
  EXPECT_NE(untrusted.error().display().find("certificate"), std::string::npos) << untrusted.error().display();

  http::Request trusted = get(origin + "/up");
  trusted.ca_file = tls.certificate();
  auto followed = http::fetch(trusted);
  ASSERT_TRUE(followed.ok()) << followed.error().display();
  EXPECT_EQ(followed->body, "\"home\"");
  EXPECT_EQ(followed->final_url, origin + "/target");

  // /target has already been reached through /up, so the count is compared with its value here
  // rather than with zero.
  const int before = server.requests("/target");
  http::Request downgraded = get(origin + "/down");
  downgraded.ca_file = tls.certificate();
  auto refused = http::fetch(downgraded);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), AppError::Kind::Network);
  EXPECT_EQ(refused.error().display(),
            "network error: redirect refused: it leaves " + origin + "/down for " + down.redirect_to);
  EXPECT_EQ(server.requests("/target"), before);
}

// The stall limit runs once the connection is up: a TLS handshake that outlasts it (held here until the
// request has been connecting for five of its limits) fails nothing; connect_timeout bounds connecting.
TEST(HttpClient, TheStallLimitWaitsForTheHandshake) {
  FixtureServer server;
  server.serve("/target", FixtureReply::json("\"home\""));
  test::TlsServer tls(static_cast<uint16_t>(std::stoi(server.base_url().substr(server.base_url().rfind(':') + 1))));
  // Must come before the request starts, or the handshake could finish before it is held.
  tls.hold_handshakes();
  http::Request request = get("https://localhost:" + std::to_string(tls.port()) + "/target");
  request.ca_file = tls.certificate();
  request.read_timeout = std::chrono::milliseconds(200);
  const auto started = std::chrono::steady_clock::now();
  bool released = false;
  // Asked about once a second while the request is open, connecting included.
  request.watch = [&]() -> Status {
    // With a 200 ms limit the handshake is let go at the first call more than 1000 ms after the
    // start. A stall limit that counted connecting would have ended the request well before that,
    // leaving `released` false.
    if (!released && std::chrono::steady_clock::now() - started > 5 * request.read_timeout) {
      released = true;
      tls.release_handshakes();
    }
    // An ok status lets the request go on.
    return ok();
  };
  auto res = http::fetch(request);
  ASSERT_TRUE(res.ok()) << res.error().display();
  EXPECT_TRUE(released) << "the request ended while its handshake was held";
  EXPECT_EQ(res->body, "\"home\"");
}

TEST(HttpClient, TransportFailuresAreNetworkErrors) {
  FixtureServer server;
  FixtureReply to_file;
  to_file.redirect_to = "file:///etc/passwd";
  server.serve("/scheme", to_file);
  // Ten of the 100 bytes are sent before the pause, so the stall falls inside the body, after the
  // reply has begun.
  FixtureReply stalled = FixtureReply::json(std::string(100, 'x'));
  // The rest never comes while the test runs (the server lets go when it stops): only the client's
  // stall limit ends this request.
  stalled.stall = std::chrono::minutes(10);
  stalled.stall_after = 10;
  server.serve("/stall", stalled);
  FixtureReply cut = FixtureReply::json(std::string(1000, 'y'));
  cut.cut_after = 100;
  server.serve("/cut", cut);
  server.serve("/big", FixtureReply::json(std::string(5000, 'z')));

  struct Case {
    std::string name;
    http::Request request;
  };
  // The order matters: the time-out and the body cap are set below by index, on the stall case (1)
  // and the oversized one (3).
  std::vector<Case> cases = {
      {"redirect to another scheme", get(server.url("/scheme"))},
      {"stall past the read time-out", get(server.url("/stall"))},
      {"body cut short", get(server.url("/cut"))},
      {"body over the cap", get(server.url("/big"))},
      {"address of another scheme", get("ftp://127.0.0.1/x")},
  };
  cases[1].request.read_timeout = std::chrono::milliseconds(1000);
  // The reply is 5000 bytes, so it passes this cap by 904.
  cases[3].request.max_body = 4096;
  for (const auto& c : cases) {
    auto res = http::fetch(c.request);
    ASSERT_FALSE(res.ok()) << c.name;
    EXPECT_EQ(res.error().kind(), AppError::Kind::Network) << c.name << ": " << res.error().display();
  }
}

TEST(HttpClient, DownloadStreamsToFileAndRemovesItOnFailure) {
  FixtureServer server;
  std::string body(300000, 'q');
  server.serve("/file", FixtureReply::json(body));
  FixtureReply cut = FixtureReply::json(body);
  cut.cut_after = 1000;
  server.serve("/cut", cut);
  // The process id keeps test processes running at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("http_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  uint64_t last = 0;
  std::optional<uint64_t> total;
  auto res =
      http::download_to_file(get(server.url("/file")), dir / "a.json", [&](uint64_t got, std::optional<uint64_t> t) {
        last = got;
        total = t;
      });
  ASSERT_TRUE(res.ok()) << res.error().display();
  EXPECT_EQ(test::read_file(dir / "a.json"), body);
  // The progress callback overwrites `last` each time, so this holds only if its final call
  // reports all 300000 bytes.
  EXPECT_EQ(last, body.size());
  EXPECT_EQ(total.value_or(0), body.size());

  // The connection ends after 1000 of 300000 bytes, when part of the body has already arrived; no
  // partial file may stay behind.
  auto bad = http::download_to_file(get(server.url("/cut")), dir / "b.json");
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "b.json"));
  // A 404 is no transport failure, so the call succeeds, but the error body must not be left under
  // the name of the wanted file.
  auto missing = http::download_to_file(get(server.url("/nothing")), dir / "c.json");
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 404);
  EXPECT_FALSE(std::filesystem::exists(dir / "c.json"));
  std::filesystem::remove_all(dir);
}

TEST(HttpClient, StreamedErrorBodiesAreCappedEvenWhenTheDownloadIsNot) {
  FixtureServer server;
  server.serve("/big-error", FixtureReply::json(std::string(5000, 'e'), 500));
  server.serve("/small-error", FixtureReply::json("busy", 503));
  server.serve("/big", FixtureReply::json(std::string(5000, 'b')));
  struct Case {
    const char* name;
    const char* path;
    // Zero means no cap. For an error status the smaller of the two non-zero caps applies: 1000
    // and 4096 stop the body at 1000.
    uint64_t max_body, max_error_body;
    std::string outcome;  // "status, bytes to the sink, bytes kept", or the error's display text
  };
  // In "503, 0, 4" the four bytes of "busy" are kept in the result's body and the sink gets
  // nothing; in "200, 5000, 0" the sink gets everything and the body stays empty.
  const Case cases[] = {
      {"uncapped download, error body over its cap", "/big-error", 0, 4096,
       "network error: response body exceeds 4096 bytes"},
      {"uncapped download, short error body", "/small-error", 0, 4096, "503, 0, 4"},
      {"uncapped download", "/big", 0, 4096, "200, 5000, 0"},
      {"the smaller cap applies", "/big-error", 1000, 4096, "network error: response body exceeds 1000 bytes"},
      {"no error cap leaves it to the body cap", "/big-error", 0, 0, "500, 0, 5000"},
  };
  for (const Case& c : cases) {
    http::Request request = get(server.url(c.path));
    request.max_body = c.max_body;
    request.max_error_body = c.max_error_body;
    uint64_t streamed = 0;
    auto res = http::fetch_streamed(request, [&](std::string_view chunk) -> Status {
      streamed += chunk.size();
      return ok();
    });
    // Both kinds of result are flattened into one string, so a single expected column covers
    // success and failure.
    const std::string outcome = res.ok() ? std::to_string(res->status) + ", " + std::to_string(streamed) + ", " +
                                               std::to_string(res->body.size())
                                         : res.error().display();
    EXPECT_EQ(outcome, c.outcome) << c.name;
  }
}

TEST(HttpClient, EncodesOnePathSegment) {
  EXPECT_EQ(http::encode_path_segment("sv8"), "sv8");
  // The separators and the percent sign itself are escaped, so a value holding "/" or "?" stays
  // one segment instead of changing the address.
  EXPECT_EQ(http::encode_path_segment("a/b?c#d%e f"), "a%2Fb%3Fc%23d%25e%20f");
  EXPECT_EQ(http::encode_path_segment("..~_-"), "..~_-");
}

}  // namespace
}  // namespace tcg
