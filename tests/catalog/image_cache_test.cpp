/*
 * Tests the path from a printing id to an image file on disk. The cache_image command first looks
 * for a finished file, then reads the address from the catalogue, downloads it and stores it under
 * a folder for the size. A local fixture server supplies the replies and counts requests, which is
 * how the tests tell a cached answer from a new download. The last test calls download_image
 * directly to set its own limits.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "catalog/catalog_test_support.hpp"
#include "catalog/image_cache.hpp"
#include "support/fixture_server.hpp"

namespace tcg {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so the catalogue, the server's request counts and
// the cache folder start anew each time.
class ImageCache : public ::testing::Test {
 protected:
  test::CatalogApp app;
  test::FixtureServer server;
  fs::path cache;

  void SetUp() override {
    auto dir = app.state().cache_dir.lock();
    // A copy of the folder as it is at the start. When a test moves the cache, this still names
    // the old place.
    cache = **dir;
  }
  // Points the printing's image addresses at the fixture server.
  void host(const std::string& id, const std::string& bytes = "JPEGBYTES") {
    // The id becomes part of the route, so tests can ask for the request count of one printing and
    // one size.
    app.exec("UPDATE card_printings SET image_small = '" + server.url("/small/" + id) + "', image_normal = '" +
             server.url("/normal/" + id) + "' WHERE scryfall_id = '" + id + "'");
    server.serve("/small/" + id, reply(bytes));
    // The normal image gets different bytes, so the two sizes can't be mistaken for each other.
    server.serve("/normal/" + id, reply(bytes + "-normal"));
  }
  // The bodies are plain text labelled as JPEG; the cache stores the bytes as they come, and the
  // tests compare them unchanged.
  static test::FixtureReply reply(std::string bytes, int status = 200) {
    test::FixtureReply r;
    r.status = status;
    r.body = std::move(bytes);
    r.content_type = "image/jpeg";
    return r;
  }
};

TEST_F(ImageCache, DownloadsOnceIntoTheSizeFolder) {
  host("bolt-m10");
  Json path = app.ok("cache_image", {{"scryfallId", "bolt-m10"}, {"size", "small"}});
  EXPECT_EQ(path, (cache / "small" / "bolt-m10.jpg").string());
  EXPECT_EQ(test::read_file(path.get<std::string>()), "JPEGBYTES");
  EXPECT_EQ(server.last_header("/small/bolt-m10", "User-Agent"), "TallowmereTCG/0.1 (desktop app)");
  EXPECT_EQ(app.ok("cache_image", {{"scryfallId", "bolt-m10"}, {"size", "small"}}), path);
  // Still one request after two calls: the second was answered from the file.
  EXPECT_EQ(server.requests("/small/bolt-m10"), 1);
  // Any other size is the normal image.
  for (const char* size : {"normal", "", "Small"}) {
    // Only the exact word "small" selects the small image; "Small" and the empty size fall to
    // normal. The three calls share one file, hence the single request counted below.
    EXPECT_EQ(app.ok("cache_image", {{"scryfallId", "bolt-m10"}, {"size", size}}),
              (cache / "normal" / "bolt-m10.jpg").string());
  }
  EXPECT_EQ(server.requests("/normal/bolt-m10"), 1);
  // Only the finished files are left: no temporary file beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache / "small"), fs::directory_iterator()), 1);
}

TEST_F(ImageCache, FilesInPlaceCountAsCachedWithoutAnyLookup) {
  fs::create_directories(cache / "small");
  // Being there is enough: neither the content nor the catalogue is consulted. So a download must
  // not leave a partial file under the final name, or it would be served from then on.
  std::ofstream(cache / "small" / "no-such.jpg").close();  // empty, and not even in the catalogue
  EXPECT_EQ(app.ok("cache_image", {{"scryfallId", "no-such"}, {"size", "small"}}),
            (cache / "small" / "no-such.jpg").string());
}

TEST_F(ImageCache, RefusalsAndFailuresLeaveNoFile) {
  // A printing without an address and an id that is not in the catalogue give the same error.
  app.exec("UPDATE card_printings SET image_small = NULL WHERE scryfall_id = 'opt-xln'");
  EXPECT_EQ(app.fails("cache_image", {{"scryfallId", "opt-xln"}, {"size", "small"}}),
            "not found: image url for opt-xln");
  EXPECT_EQ(app.fails("cache_image", {{"scryfallId", "missing"}, {"size", "small"}}),
            "not found: image url for missing");
  EXPECT_EQ(app.fails("cache_image", {{"scryfallId", ""}, {"size", "small"}}), "invalid input: printing id is empty");

  host("goyf-fut");
  // Replaces the good reply that host has just set up for this route.
  server.serve("/small/goyf-fut", reply("gone", 404));
  std::string err = app.fails("cache_image", {{"scryfallId", "goyf-fut"}, {"size", "small"}});
  EXPECT_TRUE(err.starts_with("network error: ")) << err;
  EXPECT_NE(err.find("404"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(cache / "small" / "goyf-fut.jpg"));
  // Only 2xx is an image: a redirect without a target is no success either.
  server.serve("/small/goyf-fut", reply("", 304));
  EXPECT_TRUE(app.fails("cache_image", {{"scryfallId", "goyf-fut"}, {"size", "small"}}).starts_with("network error: "));
  // The next call tries again.
  server.serve("/small/goyf-fut", reply("NOWOK"));
  // A failure is not remembered: once the server answers properly, the same call succeeds.
  EXPECT_EQ(test::read_file(app.ok("cache_image", {{"scryfallId", "goyf-fut"}, {"size", "small"}}).get<std::string>()),
            "NOWOK");
  // One request for each of the three calls (404, 304, 200), so a failed download is not repeated
  // within a call.
  EXPECT_EQ(server.requests("/small/goyf-fut"), 3);
}

TEST_F(ImageCache, ABrokenDatabaseIsADatabaseErrorNotAMissingImage) {
  // A catalogue without its printings table cannot say whether the image exists: the failure stays a
  // database error instead of reading as "no image address".
  app.exec("ALTER TABLE card_printings RENAME TO card_printings_gone");
  std::string err = app.fails("cache_image", {{"scryfallId", "bolt-m10"}, {"size", "small"}});
  EXPECT_TRUE(err.starts_with("database error: ")) << err;
  // The message names the table, which shows that the failed lookup itself is being reported.
  EXPECT_NE(err.find("card_printings"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(cache / "small" / "bolt-m10.jpg"));
}

TEST_F(ImageCache, UntrustedAddressesOnlyOverHttp) {
  fs::path secret = app.data_dir() / "secret.txt";
  std::ofstream(secret) << "SECRET";
  struct Case {
    std::string id;
    std::string address;
  };
  std::vector<Case> cases = {{"jace-wwk", "file://" + secret.string()}, {"niv-war", "ftp://127.0.0.1/x.jpg"}};
  for (const auto& c : cases)
    app.exec("UPDATE card_printings SET image_small = '" + c.address + "' WHERE scryfall_id = '" + c.id + "'");
  // A redirect to another scheme is refused as well.
  test::FixtureReply to_file;
  // The address in the catalogue is plain http here; just the redirect leads to the file, so the
  // scheme has to be checked on each hop and not only at the start.
  to_file.redirect_to = "file://" + secret.string();
  server.serve("/small/atarka-dtk", to_file);
  app.exec("UPDATE card_printings SET image_small = '" + server.url("/small/atarka-dtk") +
           "' WHERE scryfall_id = 'atarka-dtk'");
  // Added after the loop that writes addresses, since its empty address would overwrite the one
  // just stored.
  cases.push_back({"atarka-dtk", ""});
  for (const auto& c : cases) {
    std::string err = app.fails("cache_image", {{"scryfallId", c.id}, {"size", "small"}});
    EXPECT_TRUE(err.starts_with("network error: ")) << c.id << ": " << err;
    EXPECT_FALSE(fs::exists(cache / "small" / (c.id + ".jpg"))) << c.id;
  }
  // An http redirect is followed.
  test::FixtureReply moved;
  moved.redirect_to = server.url("/elsewhere.jpg");
  server.serve("/small/charm-rtr", moved);
  server.serve("/elsewhere.jpg", reply("MOVED"));
  app.exec("UPDATE card_printings SET image_small = '" + server.url("/small/charm-rtr") +
           "' WHERE scryfall_id = 'charm-rtr'");
  // The file is named after the printing, although the bytes came from another address.
  EXPECT_EQ(test::read_file(app.ok("cache_image", {{"scryfallId", "charm-rtr"}, {"size", "small"}}).get<std::string>()),
            "MOVED");
}

TEST_F(ImageCache, HostileIdsStayInsideTheirFolderAsDistinctFiles) {
  struct Case {
    std::string id;
    std::string file;
    bool cached;  // false: refused before any file or database access
  };
  // Bytes outside the plain set become % and two hex digits: the colon in pokemon:base1-58 turns
  // into %3A. The name is worked out for refused ids as well. Spaces are allowed, as the lorcana
  // id shows, so "a b\c" is refused for its backslash.
  const Case cases[] = {
      {"pokemon:base1-58", "pokemon%3Abase1-58.jpg", true},
      {"a%3Ab", "a%253Ab.jpg", true},  // the escape character itself is escaped: no two ids share a file
      {"lorcana:test mouse - brave scout", "lorcana%3Atest%20mouse%20-%20brave%20scout.jpg", true},
      {"../../escape", "%2E%2E%2F%2E%2E%2Fescape.jpg", false},
      {"..", "%2E%2E.jpg", false},
      {"a b\\c", "a%20b%5Cc.jpg", false},
      {"set/1", "set%2F1.jpg", false},
      {"x\ny", "x%0Ay.jpg", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(image_file_name(c.id), c.file + "") << c.id;
    // Judges the form of the id alone: it gets no database, and it is asked here before the row is
    // inserted.
    EXPECT_EQ(is_catalogue_printing_id(c.id), c.cached) << c.id;
    // Refused ids get a row too, so their refusal can't be put down to a missing printing. The
    // excepted id is in the test catalogue already.
    if (c.id != "pokemon:base1-58")
      app.exec("INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('" + c.id + "', 'o-opt', 'Opt')");
    // The position in the table serves as the route, which keeps the unusual characters of the ids
    // out of the address.
    const std::string route = "/img/" + std::to_string(&c - cases);
    app.exec("UPDATE card_printings SET image_small = '" + server.url(route) + "' WHERE scryfall_id = '" + c.id + "'");
    server.serve(route, reply("IMG-" + c.id));
    if (!c.cached) {
      EXPECT_EQ(app.fails("cache_image", {{"scryfallId", c.id}, {"size", "small"}}),
                "invalid input: not a printing id of the catalogue")
          << c.id;
      // No request at all shows that the refusal comes before the download, not after it.
      EXPECT_EQ(server.requests(route), 0) << c.id;
      EXPECT_FALSE(fs::exists(cache / "small" / c.file)) << c.id;
      continue;
    }
    Json path = app.ok("cache_image", {{"scryfallId", c.id}, {"size", "small"}});
    EXPECT_EQ(fs::path(path.get<std::string>()), cache / "small" / c.file) << c.id;
    // The body contains the id, so two ids sharing one file would be noticed.
    EXPECT_EQ(test::read_file(path.get<std::string>()), "IMG-" + c.id);
  }
  // Unescaped, small/../../escape.jpg would climb out of small and then out of the cache folder,
  // ending beside it.
  EXPECT_FALSE(fs::exists(cache.parent_path() / "escape.jpg"));
  // The counterpart of the "a%3Ab" case: the colon gives a%3Ab.jpg, while the literal percent sign
  // gives a%253Ab.jpg.
  EXPECT_EQ(image_file_name("a:b"), "a%3Ab.jpg");
}

TEST_F(ImageCache, MovedCacheFolderReceivesTheNextDownload) {
  host("krenko-m13");
  EXPECT_EQ(app.ok("cache_image", {{"scryfallId", "krenko-m13"}, {"size", "normal"}}),
            (cache / "normal" / "krenko-m13.jpg").string());
  // Nothing here creates this folder; the download has to.
  fs::path moved = app.data_dir() / "moved-cache";
  {
    auto dir = app.state().cache_dir.lock();
    **dir = moved;
  }
  EXPECT_EQ(app.ok("cache_image", {{"scryfallId", "krenko-m13"}, {"size", "normal"}}),
            (moved / "normal" / "krenko-m13.jpg").string());
  // A second request, because the file in the old folder no longer counts as cached. It isn't
  // moved or deleted either, as the next check shows.
  EXPECT_EQ(server.requests("/normal/krenko-m13"), 2);
  EXPECT_TRUE(fs::exists(cache / "normal" / "krenko-m13.jpg"));
}

TEST(ImageDownload, TimeOutAndSizeCap) {
  test::FixtureServer server;
  test::TempDir dir;
  test::FixtureReply slow;
  slow.body = std::string(1000, 'x');
  // The pause is five times the total time allowed below, so the download has to give up while it
  // is still waiting.
  slow.stall = 1500ms;
  slow.stall_after = 10;
  server.serve("/slow.jpg", slow);
  test::FixtureReply big;
  big.body = std::string(5000, 'y');
  server.serve("/big.jpg", big);

  ImageFetchLimits limits;
  limits.total_timeout = 300ms;
  limits.max_bytes = 4096;
  // Running out of time and exceeding the size are both reported as network errors.
  for (const char* path : {"/slow.jpg", "/big.jpg"}) {
    fs::path target = dir.path() / "out.jpg";
    Status s = download_image(server.url(path), target, limits);
    ASSERT_FALSE(s.ok()) << path;
    EXPECT_EQ(s.error().kind(), AppError::Kind::Network) << path;
    EXPECT_TRUE(fs::is_empty(dir.path())) << path;  // neither the file nor a temporary one
  }
  // Exactly the size of the body: the cap is the largest size allowed, not the first one refused.
  limits.max_bytes = 5000;
  EXPECT_TRUE(download_image(server.url("/big.jpg"), dir.path() / "out.jpg", limits).ok());
}

}  // namespace
}  // namespace tcg
