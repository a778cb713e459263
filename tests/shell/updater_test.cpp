// The updater accepts only what verifies: a minisign signature made by the build's key over the
// package as downloaded, a strictly newer version, feeds and packages over HTTPS unless plain HTTP is
// enabled. Keys are made here, at test time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "base/base64.hpp"
#include "shell/bridge.hpp"
#include "shell/minisign.hpp"
#include "shell/updater.hpp"
#include "support/fixture_server.hpp"
#include "support/minisign_signer.hpp"
#include "support/temp_dir.hpp"

namespace tcg::shell {
namespace {

namespace fs = std::filesystem;
using test::MinisignSigner;

// Runs the whole check in the updater's terms: the key is parsed first, then the signature, and a
// failure of either is returned as the result. What gets verified is the BLAKE2b-512 digest of the
// package, which is what a prehashed signature covers.
Status check_signature(const std::string& key, const std::string& signature, std::string_view package) {
  TCG_ASSIGN(MinisignKey k, parse_minisign_key(key));
  TCG_ASSIGN(MinisignSignature s, parse_minisign_signature(signature));
  return verify_minisign(k, s, blake2b512(package));
}

TEST(UpdateSignature, OnlyTheBuildKeysUntouchedSignatureOfTheSamePackageVerifies) {
  const MinisignSigner signer, stranger;
  const std::string package = "a package\x00\x01\xff with bytes of every kind";
  std::string changed = package;
  // Flips a single bit and leaves the length alone, so only the digest can tell the two packages
  // apart.
  changed[3] ^= 0x01;
  const std::array<uint8_t, 8> other_id = stranger.key_id();

  // Each `Parts` changes one element of an otherwise regular signature. The key id is held by
  // pointer, so `other_id` has to live until the table below has been built.
  MinisignSigner::Parts wrong_id;
  wrong_id.key_id = &other_id;
  MinisignSigner::Parts edited_comment;
  edited_comment.shown_comment = "timestamp:1767225600\tfile:other-package\thashed";
  MinisignSigner::Parts legacy;
  legacy.algorithm = "Ed";

  std::string cut_signature = signer.sign(package);
  // Eight characters are two whole Base64 groups, so the rest still decodes. That is why the table
  // expects the complaint about the signature's format and not the one about Base64.
  cut_signature.resize(cut_signature.size() - 8);

  struct Case {
    const char* name;
    std::string key;
    std::string signature;
    std::string package;
    const char* error;  // nullptr: verifies
  };
  // The expected texts also fix which check speaks. A foreign key id is refused as another key
  // even where the right key signed, while a changed package, or a foreign signature under the
  // right id, gets as far as the signature itself and fails there.
  const Case cases[] = {
      {"valid", signer.public_key(), signer.sign(package), package, nullptr},
      {"empty package", signer.public_key(), signer.sign(""), "", nullptr},
      {"one byte of the package changed", signer.public_key(), signer.sign(package), changed,
       "the update package does not match its signature"},
      {"signed by another key", signer.public_key(), stranger.sign(package), package,
       "the update was signed with another key"},
      {"another key's id on this key's signature", signer.public_key(), signer.sign(package, wrong_id), package,
       "the update was signed with another key"},
      {"another key posing with this key's id", signer.public_key(),
       [&] {
         // The stranger's signature carries the signer's id, so the comparison of ids passes and
         // only the cryptographic check is left to refuse it. The id picks a key; it proves
         // nothing.
         MinisignSigner::Parts p;
         p.key_id = &signer.key_id();
         return stranger.sign(package, p);
       }(),
       package, "the update package does not match its signature"},
      {"trusted comment changed", signer.public_key(), signer.sign(package, edited_comment), package,
       "the update signature's trusted comment was altered"},
      {"legacy whole-file algorithm", signer.public_key(), signer.sign(package, legacy), package,
       "the update signature does not use the prehashed Ed25519 algorithm"},
      {"malformed Base64 signature", signer.public_key(), "not*base64", package,
       "the update signature is not valid Base64"},
      {"signature cut short", signer.public_key(), cut_signature, package,
       "the update signature is not a minisign signature"},
      {"not a signature file", signer.public_key(), base64_encode("hello\nworld\n"), package,
       "the update signature is not a minisign signature"},
      {"malformed Base64 key", "@@@@", signer.sign(package), package, "the update key is not valid Base64"},
      {"key that is no minisign key", base64_encode("untrusted comment: x\nQUJD\n"), signer.sign(package), package,
       "the update key is not a minisign public key"},
  };
  for (const Case& c : cases) {
    Status st = check_signature(c.key, c.signature, c.package);
    if (!c.error) {
      // The streamed text is evaluated only when the expectation fails, so `error()` is not called
      // on a status that is ok.
      EXPECT_TRUE(st.ok()) << c.name << ": " << st.error().display();
    } else {
      ASSERT_FALSE(st.ok()) << c.name;
      EXPECT_EQ(st.error().display(), c.error) << c.name;
    }
  }
}

TEST(UpdateVersion, OnlyAStrictlyNewerVersionIsAnUpdate) {
  struct Case {
    const char* running;
    const char* offered;
    int order;  // sign of offered vs running
  };
  // The rows follow semantic versioning's precedence. Numbers compare as numbers, so 0.10.0 is
  // above 0.9.0 and beta.11 above beta.2. A pre-release is below its release, a longer list of
  // identifiers is above its own prefix, and a numeric identifier is below a textual one. Build
  // metadata does not count: 0.7.2+build.5 equals 0.7.2 and is no update.
  const Case cases[] = {
      {"0.7.2", "0.7.3", 1},
      {"0.7.2", "0.8.0", 1},
      {"0.7.2", "1.0.0", 1},
      {"0.7.2", "0.7.2", 0},
      {"0.7.2", "0.7.1", -1},
      {"0.7.2", "0.6.99", -1},
      {"0.7.2", "0.7.2+build.5", 0},
      {"0.7.2", "0.7.2-rc.1", -1},
      {"0.7.2-rc.1", "0.7.2", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", 1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", 1},
      {"1.0.0-beta.2", "1.0.0-beta.11", 1},
      {"1.0.0-rc.1", "1.0.0-beta.11", -1},
      {"0.9.0", "0.10.0", 1},
  };
  for (const Case& c : cases) {
    // The offered version goes first into the comparison, so a positive result means newer than
    // the running one.
    auto a = parse_version(c.offered), b = parse_version(c.running);
    ASSERT_TRUE(a && b) << c.offered << " " << c.running;
    const int got = compare_versions(*a, *b);
    // Only the sign is compared, because the size of the result is not part of the expectation: a
    // result of 5 would become 1 - 0 = 1, and -5 would become 0 - 1 = -1.
    EXPECT_EQ((got > 0) - (got < 0), c.order) << c.offered << " vs " << c.running;
  }
  // Exactly three numbers are required, with no empty part and no space in front. Leading zeros
  // are refused both in the numbers (01.2.3) and in a numeric pre-release identifier (1.2.3-01).
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1..3", " 1.2.3", "1.2.3-a+"})
    EXPECT_FALSE(parse_version(bad)) << bad;
}

// The target and the running version are fixed here, and the tests lean on both: `manifest` lists
// its package under the same `linux-x86_64`, and 0.7.2 is the version that every offered one is
// measured against.
UpdaterSettings settings_for(const std::vector<std::string>& endpoints, bool allow_http, std::string key,
                             fs::path folder) {
  UpdaterSettings s;
  s.endpoints = endpoints;
  s.allow_http = allow_http;
  s.public_key = std::move(key);
  s.target = "linux-x86_64";
  s.current_version = "0.7.2";
  s.download_folder = std::move(folder);
  return s;
}

// Builds a feed with a package for one platform. The signature is put in as given, and reading a
// feed does not verify it, so tests that never download can pass any short text.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                     const std::string& notes = "Fixes.") {
  return Json{{"version", version},
              {"notes", notes},
              {"pub_date", "2026-01-02T03:04:05Z"},
              {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
      .dump();
}

TEST(UpdateFeed, ManifestsAreReadStrictly) {
  const auto s = settings_for({}, false, "", {});
  struct Case {
    const char* name;
    std::string body;
    const char* error;    // nullptr: read
    bool update = false;  // when read: an update was found
  };
  // The version is judged before the package: a feed offering 0.7.0 is read without error although
  // it lists no platforms, while a newer version without a package for this target is an error. A
  // leading `v` is accepted. The package address is already held to HTTPS here, before any
  // download.
  const Case cases[] = {
      {"newer", manifest("v0.8.0", "https://dl.example/tallowmere.AppImage", "c2ln"), nullptr, true},
      {"same version", manifest("0.7.2", "https://dl.example/p", "c2ln"), nullptr, false},
      {"older version, no package needed", R"({"version":"0.7.0"})", nullptr, false},
      {"version not semantic", manifest("0.8", "https://dl.example/p", "c2ln"),
       "the update feed is not valid: `0.8` is not a version"},
      {"no version", R"({"platforms":{}})", "the update feed is not valid: missing field `version`"},
      {"not JSON", "<html>", "the update feed is not valid: not JSON"},
      {"no package for the platform", R"({"version":"0.8.0","platforms":{"windows-x86_64":{}}})",
       "the update feed is not valid: no package for linux-x86_64"},
      {"package over plain HTTP", manifest("0.8.0", "http://dl.example/p", "c2ln"),
       "the package address http://dl.example/p is refused: updates travel only over HTTPS"},
      {"package address of another scheme", manifest("0.8.0", "file:///etc/passwd", "c2ln"),
       "the package address file:///etc/passwd is refused: updates travel only over HTTPS"},
  };
  for (const Case& c : cases) {
    auto r = read_manifest(c.body, s);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error().display(), c.error) << c.name;
      // A refused manifest has no value to look at, so the checks below must not run for it.
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().display();
    // There are two levels: the result says whether the feed could be read, and the optional
    // inside says whether it offers something newer. A readable feed without an update is a
    // success that holds nothing.
    EXPECT_EQ(r->has_value(), c.update) << c.name;
  }
  auto notes =
      read_manifest(manifest("0.8.0", "https://dl.example/p", "c2ln", "Line one\r\n<b>two</b>\t\x1b[31m\x07"), s);
  ASSERT_TRUE(notes.ok() && notes->has_value());
  // The notes are cleaned for display: CRLF becomes a plain line feed and the escape and bell
  // characters are dropped, while tabs and markup stay as text. Only the escape byte itself goes,
  // so `[31m` remains.
  EXPECT_EQ((*notes)->notes, "Line one\n<b>two</b>\t[31m");
  EXPECT_EQ((*notes)->version, "0.8.0");
}

TEST(UpdateFeed, PlainHttpFeedIsRefusedUnlessEnabledAndFeedsAreAskedInOrder) {
  test::FixtureServer server;
  server.serve("/broken/latest.json", test::FixtureReply::json("{}", 500));
  server.serve("/latest.json", test::FixtureReply::json(manifest("0.8.0", server.url("/p"), "c2ln")));

  auto refused = check_for_update(settings_for({server.url("/latest.json")}, false, "", {}));
  ASSERT_FALSE(refused.ok());
  // The message opens with the summary for all feeds, then gives the address of the feed and its
  // own reason.
  EXPECT_EQ(refused.error().display(), "no update feed answered: " + server.url("/latest.json") + ": the update feed " +
                                           server.url("/latest.json") + " is refused: updates travel only over HTTPS");
  // The refusal comes from the address alone; the server was never contacted.
  EXPECT_EQ(server.requests("/latest.json"), 0);

  // A feed that answers with an error does not end the check: the next address is asked, and its
  // update is the result. The count below shows that the failing feed was asked once and not
  // retried.
  auto allowed =
      check_for_update(settings_for({server.url("/broken/latest.json"), server.url("/latest.json")}, true, "", {}));
  ASSERT_TRUE(allowed.ok()) << allowed.error().display();
  ASSERT_TRUE(allowed->has_value());
  EXPECT_EQ((*allowed)->version, "0.8.0");
  EXPECT_EQ(server.requests("/broken/latest.json"), 1);

  auto neither =
      check_for_update(settings_for({server.url("/broken/latest.json"), server.url("/nothing")}, true, "", {}));
  ASSERT_FALSE(neither.ok());
  // When every feed fails, the reasons are joined with `; `, so the first feed's failure is still
  // reported after the second one has failed too.
  EXPECT_NE(neither.error().display().find("the update feed answered HTTP 500; "), std::string::npos)
      << neither.error().display();
}

// The default is a failure, so an answer that was never filled in cannot pass for a success.
struct Answer {
  bool ok = false;
  Json value;
};

// Turns the bridge's callback into a return value by waiting for it up to 60 seconds; after that
// the result is a failure with the text "no answer". The lock is taken only after `invoke`
// returns, so a reply given on the calling thread does not deadlock.
Answer call(Bridge& bridge, const std::string& name, Json args) {
  std::mutex m;
  std::condition_variable cv;
  std::optional<Answer> answer;
  bridge.invoke(name, std::move(args), [&](bool ok, Json value) {
    std::lock_guard lock(m);
    answer = Answer{ok, std::move(value)};
    // Notifying while the lock is held keeps the waiting thread from returning, and so from
    // destroying `cv`, until this call is done.
    cv.notify_all();
  });
  std::unique_lock lock(m);
  // The condition is tested before sleeping, so an answer that arrived during `invoke` is seen at
  // once and no notification is missed.
  cv.wait_for(lock, std::chrono::seconds(60), [&] { return answer.has_value(); });
  return answer.value_or(Answer{false, "no answer"});
}

// From the feed of a loopback server to what the update prompt receives, through the bridge.
TEST(UpdateFeed, FeedToPromptToVerifiedDownloadThroughTheBridge) {
  const MinisignSigner signer;
  // The start of a Debian package (an ar archive whose first member is debian-binary), then filler.
  const std::string package = "!<arch>\ndebian-binary   " + std::string(200000, 'p');
  test::FixtureServer server;
  test::TempDir downloads;
  server.serve("/dl/tallowmere-tcg_0.8.0_amd64.deb", [&] {
    test::FixtureReply r;
    r.body = package;
    r.content_type = "application/octet-stream";
    return r;
  }());
  // The feed can be written only once the server exists, because it carries the server's own
  // address for the package.
  server.serve("/latest.json",
               test::FixtureReply::json(manifest("0.8.0", server.url("/dl/tallowmere-tcg_0.8.0_amd64.deb"),
                                                 signer.sign(package), "New scanner.\nFaster sync.")));

  TestShellOps ops;
  // Plain HTTP has to be enabled because the fixture server's addresses are not HTTPS. The
  // signer's public key is given as the build's key, so what `signer` signs verifies.
  Bridge bridge(
      nullptr, nullptr, ops, nullptr, [](const std::string&, const Json&) {}, command_table(),
      settings_for({server.url("/latest.json")}, true, signer.public_key(), downloads.path()));
  Answer found = call(bridge, "plugin:updater|check", Json::object());
  ASSERT_TRUE(found.ok) << found.value;
  EXPECT_EQ(found.value["version"], "0.8.0");
  EXPECT_EQ(found.value["currentVersion"], "0.7.2");
  EXPECT_EQ(found.value["body"], "New scanner.\nFaster sync.");
  EXPECT_EQ(found.value["date"], "2026-01-02T03:04:05Z");
  EXPECT_EQ(found.value["installable"], false);
  // Verifiable because a key is configured; the same field is false in the test of a build without
  // one.
  EXPECT_EQ(found.value["verifiable"], true);

  // The page names the update only by the resource id that the check returned. Address and
  // signature stay on the program's side, so the page cannot pair a package with a signature of
  // its choice.
  Answer saved = call(bridge, "plugin:updater|download", Json{{"rid", found.value["rid"]}});
  ASSERT_TRUE(saved.ok) << saved.value;
  const fs::path path = downloads / "tallowmere-tcg_0.8.0_amd64.deb";
  EXPECT_EQ(saved.value["path"], path.string());
  EXPECT_EQ(saved.value["folder"], downloads.path().string());
  EXPECT_EQ(saved.value["file"], "tallowmere-tcg_0.8.0_amd64.deb");
  EXPECT_EQ(test::read_file(path), package);
  // The download is a file to be handed to a package manager, so it must not be runnable by
  // itself.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none);

  // Installing is never offered: the program does not replace itself here.
  Answer install = call(bridge, "plugin:updater|download_and_install", Json{{"rid", found.value["rid"]}});
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(install.value, "Command plugin:updater|download_and_install is not supported");

  // A package changed on the server after signing is refused and leaves nothing behind.
  fs::remove(path);
  // The feed is not asked again: the same resource id is used below, with the signature of the
  // original bytes, against a body that is now one byte longer.
  server.serve("/dl/tallowmere-tcg_0.8.0_amd64.deb", [&] {
    test::FixtureReply r;
    r.body = package + "!";
    r.content_type = "application/octet-stream";
    return r;
  }());
  Answer tampered = call(bridge, "plugin:updater|download", Json{{"rid", found.value["rid"]}});
  EXPECT_FALSE(tampered.ok);
  EXPECT_EQ(tampered.value, "the update package does not match its signature");
  // The earlier download was removed before this attempt, so an empty folder means that neither
  // the refused package nor a partial file was left.
  EXPECT_TRUE(fs::is_empty(downloads.path()));

  // A signed package that is not a Debian package (another platform's kind) is refused: the prompt's
  // advice to install it with apt would not hold.
  const std::string other =
      "\x7f"
      "ELF" +
      std::string(1000, 'e');
  // `other` begins with the byte 0x7f and then ELF. Its literal is written in two pieces because
  // the E would otherwise be read as one more digit of the hex escape.
  server.serve("/dl/tallowmere-tcg_0.8.0_amd64.AppImage", [&] {
    test::FixtureReply r;
    r.body = other;
    return r;
  }());
  server.serve("/latest.json",
               test::FixtureReply::json(
                   manifest("0.8.0", server.url("/dl/tallowmere-tcg_0.8.0_amd64.AppImage"), signer.sign(other))));
  // A new check is needed to get an id for the new address. The signature over these bytes is
  // valid, so the refusal below comes from the kind of file and not from verification.
  Answer elf = call(bridge, "plugin:updater|check", Json::object());
  Answer refused = call(bridge, "plugin:updater|download", Json{{"rid", elf.value["rid"]}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "the update package is not a Debian package");
  EXPECT_TRUE(fs::is_empty(downloads.path()));

  // The package's own name is kept only when it is a plain file name of a .deb; otherwise it gets the
  // package's usual name.
  for (const char* served : {"/dl/.profile", "/dl/tallowmere.bin"}) {
    // Both names serve the valid Debian package, so only the name is at issue: the first is a
    // hidden file, the second lacks the `.deb` ending.
    server.serve(served, [&] {
      test::FixtureReply r;
      r.body = package;
      return r;
    }());
    server.serve("/latest.json", test::FixtureReply::json(manifest("0.8.0", server.url(served), signer.sign(package))));
    Answer hidden = call(bridge, "plugin:updater|check", Json::object());
    Answer renamed = call(bridge, "plugin:updater|download", Json{{"rid", hidden.value["rid"]}});
    ASSERT_TRUE(renamed.ok) << served << ": " << renamed.value;
    const std::string file = renamed.value["file"].get<std::string>();
    // Only the start with the version and the ending are fixed; the part between them is left
    // open.
    EXPECT_TRUE(file.starts_with("tallowmere-tcg_0.8.0_") && file.ends_with(".deb")) << served << ": " << file;
    EXPECT_EQ(renamed.value["path"], (downloads / file).string());
    // Clears the folder so that the second name does not meet the file saved for the first.
    fs::remove(downloads / file);
  }

  // An id that no check handed out is answered with an error naming it.
  Answer unknown = call(bridge, "plugin:updater|download", Json{{"rid", 999}});
  EXPECT_EQ(unknown.value, "no update with resource id 999");

  // Nothing newer on the feed: the prompt hears null.
  server.serve("/latest.json", test::FixtureReply::json(R"({"version":"0.7.2"})"));
  // The feed offers exactly the running version, so the call succeeds with null. A failed check
  // would instead come back with `ok` false.
  Answer none = call(bridge, "plugin:updater|check", Json::object());
  EXPECT_TRUE(none.ok);
  EXPECT_TRUE(none.value.is_null());
}

TEST(UpdateFeed, ABuildWithoutKeyNeverAcceptsAPackage) {
  test::TempDir downloads;
  UpdateInfo u;
  u.version = "0.8.0";
  u.url = "https://dl.example/p";
  // The update has no signature and its address is not served by the test, yet the error names the
  // missing key: that is settled before either of the others matters.
  auto r = download_update(settings_for({}, false, "", downloads.path()), u);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "this build has no update key, so no package can be verified");

  // Its check still finds the update, and says that no package can be offered.
  test::FixtureServer server;
  server.serve("/latest.json", test::FixtureReply::json(manifest("0.8.0", server.url("/dl/p.AppImage"), "sig", "")));
  Updater updater(settings_for({server.url("/latest.json")}, true, "", downloads.path()));
  auto found = updater.check();
  ASSERT_TRUE(found.ok()) << found.error().display();
  EXPECT_EQ((*found)["version"], "0.8.0");
  // The update is still announced, so the user learns of it, but the flag tells the prompt not to
  // offer a download it could not verify.
  EXPECT_EQ((*found)["verifiable"], false);
}

}  // namespace
}  // namespace tcg::shell

namespace tcg::shell {
namespace {

// A server that sends a package a trickle at a time is given up on, and a redirect to another origin is
// refused; nothing is left in the download folder either way.
TEST(UpdateFeed, ADrippingOrRedirectedPackageDownloadIsGivenUp) {
  const MinisignSigner signer;
  const std::string package(100000, 'p');
  test::FixtureServer server, elsewhere;
  test::TempDir downloads;
  test::FixtureReply drip;
  drip.body = package;
  drip.content_type = "application/octet-stream";
  drip.stall_after = 10;
  // The pause of 4000 ms is twenty times the 200 ms of grace set below, so the slow rate can be
  // noticed while the server is still holding back.
  drip.stall = std::chrono::milliseconds(4000);
  server.serve("/dl/drip.AppImage", drip);
  server.serve("/dl/moved.AppImage", [&] {
    test::FixtureReply r;
    r.redirect_to = elsewhere.url("/dl/moved.AppImage");
    return r;
  }());
  // The target really serves the signed bytes, so a redirect that was followed would not fail for
  // want of a package or for a wrong signature.
  elsewhere.serve("/dl/moved.AppImage", [&] {
    test::FixtureReply r;
    r.body = package;
    r.content_type = "application/octet-stream";
    return r;
  }());

  UpdaterSettings settings = settings_for({}, true, signer.public_key(), downloads.path());
  settings.min_download_rate = 4096;
  settings.download_grace = std::chrono::milliseconds(200);
  // Filled in by hand instead of read from a feed, so each download can be pointed at its own
  // address. The signature is valid, which leaves the transfer as the only reason to fail.
  UpdateInfo u;
  u.version = "0.8.0";
  u.signature = signer.sign(package);

  u.url = server.url("/dl/drip.AppImage");
  auto dripped = download_update(settings, u);
  ASSERT_FALSE(dripped.ok());
  EXPECT_NE(dripped.error().display().find("too slow"), std::string::npos) << dripped.error().display();

  u.url = server.url("/dl/moved.AppImage");
  auto moved = download_update(settings, u);
  ASSERT_FALSE(moved.ok());
  EXPECT_NE(moved.error().display().find("redirect refused"), std::string::npos) << moved.error().display();
  // The redirect is refused before the other server is contacted, not after its answer has been
  // read.
  EXPECT_EQ(elsewhere.requests("/dl/moved.AppImage"), 0);
  // Checked once after both attempts, so it covers the broken-off transfer as well as the refused
  // redirect.
  EXPECT_TRUE(fs::is_empty(downloads.path()));
}

}  // namespace
}  // namespace tcg::shell
