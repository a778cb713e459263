// The cloud download against a service that misbehaves on purpose: a small loopback server of this
// test's own answers the pages (and the first-sync count, with an empty account).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "cloud/jobs.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

extern char** environ;

namespace tcg::test {
namespace {

// Answers page request n (counting from 0) with page(n).
class HostileCloud {
 public:
  explicit HostileCloud(std::function<std::string(int)> page) : page_(std::move(page)) {
    server_.Get("/rest/v1/sync_rows", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.has_param("select")) {
        res.set_header("Content-Range", "*/0");
        res.set_content("[]", "application/json");
        return;
      }
      res.set_content(page_(pages_++), "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~HostileCloud() {
    server_.stop();
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  cloud::CloudAccess access() const { return {origin(), "anon", "token", "user"}; }
  int pages() const { return pages_; }

 private:
  std::function<std::string(int)> page_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> pages_{0};
};

// Row number `n` of a download as another device would store it: its uid and time follow from n.
std::string row(uint64_t n, const std::string& table, const std::string& data) {
  char uid[32], at[40];
  std::snprintf(uid, sizeof uid, "u%011llu", static_cast<unsigned long long>(n));
  const auto part = [&](uint64_t unit, uint64_t modulo) { return static_cast<unsigned long long>(n / unit % modulo); };
  std::snprintf(at, sizeof at, "2024-01-01T00:%02llu:%02llu.%06llu+00:00", part(60000000, 60), part(1000000, 60),
                part(1, 1000000));
  return R"({"user_id":"0b6f1a52-7d3e-4b1c-9c55-2f7e0e1d9a10","table_name":")" + table + R"(","uid":")" + uid +
         R"(","updated_at":"2024-01-01T00:00:00.000Z","synced_at":")" + at + R"(","deleted_at":null,"data":)" + data +
         "}";
}

// A collection row, its notes padded to `notes` characters.
std::string collection_row(uint64_t n, size_t notes = 8) {
  return row(n, "collection_items",
             R"({"added_at":"2024-01-01T00:00:00.000Z","condition":"NM","foil":0,"for_trade":0,"language":"en",)"
             R"("location":"Binder 3","notes":")" + std::string(notes, 'n') +
                 R"(","purchase_price":1.25,"quantity":1,"scryfall_id":"p01"})");
}

std::string page_of(uint64_t first, size_t count, size_t notes = 8) {
  std::string out = "[";
  for (size_t i = 0; i < count; ++i) out += (i ? "," : "") + collection_row(first + i, notes);
  return out + "]";
}

TEST(CloudDownload, RefusesPagesThatRepeatOverflowOrDoNotMoveOn) {
  struct Case {
    const char* what;
    std::function<std::string(int)> page;
    const char* error;
    int pages;
  };
  const std::string first = page_of(0, 1000);
  const Case cases[] = {
      {"the same page again", [&](int) { return first; }, "does not move past the rows before it", 2},
      {"a page going back in time",
       [&](int n) { return n == 0 ? first : page_of(500, 1000); },
       "does not move past the rows before it", 2},
      {"more rows than asked for", [](int) { return page_of(0, 1001); }, "a page of 1001 rows, where at most 1000", 1},
      {"a page over 16 MiB", [](int) { return page_of(0, 1, 17 << 20); }, "a page larger than 16 MiB", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostileCloud cloud(c.page);
    auto got = cloud::fetch_remote_rows(cloud.access(), cloud::kEpochCursor);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().display().rfind("unexpected sync response: ", 0), 0u) << got.error().display();
    EXPECT_NE(got.error().display().find(c.error), std::string::npos) << got.error().display();
    EXPECT_EQ(cloud.pages(), c.pages);
  }
}

// A pull run as the sync_pull command runs it, in a process of its own so its peak memory can be read.
struct ChildPull {
  int exit_code = -1;
  std::string err;
  long peak_kib = 0;
};
ChildPull pull_in_child(const std::filesystem::path& data_dir, const std::string& origin) {
  TempDir out;
  const std::string err_path = (out / "stderr").string();
  std::vector<std::string> args = {TALLOWMERE_CLOUD_PULL_PROGRAM, data_dir.string(), origin, "anon", "token",
                                   "0b6f1a52-7d3e-4b1c-9c55-2f7e0e1d9a10"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ChildPull result;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("could not start " + args[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peak_kib = usage.ru_maxrss;
  std::ifstream in(err_path);
  result.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return result;
}

// A service that never stops sending full pages of new rows, of rows about as large as the bytes bound
// allows at the rows bound, or of rows so large that the bytes bound comes first: the pull ends with its
// error at the bound, within bounded memory, and the device holds nothing of it.
TEST(CloudDownload, APullStopsAtItsBoundsWithinBoundedMemoryAndChangesNothing) {
  struct Case {
    const char* what;
    size_t notes;
    int pages;
  };
  const Case cases[] = {
      {"200,000 rows", 500, 201},
      {"192 MiB", 15000, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    app.exec("INSERT INTO cards (oracle_id, name) VALUES ('o1', 'One');"
             "INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('p01', 'o1', 'One')");
    HostileCloud cloud([&](int n) { return page_of(static_cast<uint64_t>(n) * 1000, 1000, c.notes); });
    const ChildPull pulled = pull_in_child(app.data_dir(), cloud.origin());
    EXPECT_EQ(pulled.exit_code, 1);
    EXPECT_EQ(pulled.err, "the cloud holds more for this pull than one pull takes (at most 200,000 rows, 192 MiB); "
                          "nothing was changed\n");
    EXPECT_EQ(cloud.pages(), c.pages);
    EXPECT_LT(pulled.peak_kib, 300 * 1024) << "peak resident memory of the pull, KiB";
    std::printf("[ figures  ] %s: peak resident memory of the pull %ld MiB\n", c.what, pulled.peak_kib / 1024);
    EXPECT_EQ(app.count("SELECT count(*) FROM collection_items"), 0);
    EXPECT_EQ(app.count("SELECT count(*) FROM sync_applied"), 0);
    EXPECT_FALSE(app.text("SELECT value FROM sync_state WHERE key = 'pull_cursor'"));
  }
}

// A row whose uid holds a NUL (which the stand-in's PostgreSQL cannot even store) is refused and
// counted; the rows beside it arrive.
TEST(CloudDownload, ARowWhoseUidHoldsANulIsRefused) {
  TestApp app;
  app.exec("INSERT INTO cards (oracle_id, name) VALUES ('o1', 'One');"
           "INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('p01', 'o1', 'One')");
  std::string nul_row = collection_row(1);
  nul_row.replace(nul_row.find("u00000000001"), 12, "u0000\\u0000tail");
  HostileCloud cloud([&](int) { return "[" + collection_row(0) + "," + nul_row + "]"; });
  auto pulled = cloud::run_pull(app.state(), {cloud.origin(), "anon"}, "token", "0b6f1a52-7d3e-4b1c-9c55-2f7e0e1d9a10");
  ASSERT_TRUE(pulled.ok()) << pulled.error().display();
  EXPECT_EQ(pulled->inserted, 1u);
  EXPECT_EQ(pulled->dropped, 1u);
  EXPECT_EQ(pulled->deferred, 0u);
  EXPECT_EQ(app.count("SELECT count(*) FROM collection_items"), 1);
  EXPECT_EQ(app.text("SELECT group_concat(uid) FROM sync_applied"), "u00000000000");
  EXPECT_FALSE(app.text("SELECT value FROM sync_state WHERE key = 'deferred_rows'"));
}

// Rows waiting for a deck that never comes: two pulls of 60,000 each keep the newest 100,000 and give up
// the oldest 20,000, counted.
TEST(CloudDownload, TheRowsKeptWaitingAreBoundedOldestFirst) {
  TestApp app;
  auto orphans = [](uint64_t first) {
    std::string out = "[";
    for (uint64_t i = first; i < first + 1000; ++i) {
      out += (i > first ? "," : "") +
             row(i, "deck_cards", R"({"category":"mainboard","deck_uid":"never","quantity":1,"scryfall_id":"p01"})");
    }
    return out + "]";
  };
  // Pages 0-59 and 61-120 are full; 60 and 121 end the two pulls.
  HostileCloud cloud([&](int n) {
    if (n == 60 || n >= 121) return std::string("[]");
    return orphans(static_cast<uint64_t>(n < 60 ? n : n - 1) * 1000);
  });
  const cloud::CloudSettings settings{cloud.origin(), "anon"};
  const std::string user = "0b6f1a52-7d3e-4b1c-9c55-2f7e0e1d9a10";
  auto first = cloud::run_pull(app.state(), settings, "token", user);
  ASSERT_TRUE(first.ok()) << first.error().display();
  EXPECT_EQ(first->deferred, 60000u);
  EXPECT_EQ(first->dropped, 0u);
  auto second = cloud::run_pull(app.state(), settings, "token", user);
  ASSERT_TRUE(second.ok()) << second.error().display();
  EXPECT_EQ(second->deferred, 100000u);
  EXPECT_EQ(second->dropped, 20000u);
  EXPECT_EQ(app.text("SELECT json_array_length(value) || ' ' || json_extract(value, '$[0].uid') || ' ' || "
                     "json_extract(value, '$[#-1].uid') FROM sync_state WHERE key = 'deferred_rows'"),
            "100000 u00000020000 u00000119999");
  EXPECT_EQ(app.count("SELECT count(*) FROM deck_cards"), 0);
}

}  // namespace
}  // namespace tcg::test
