// The cloud download against a service that misbehaves on purpose: a small loopback server of this
// test's own answers the pages (and the first-sync count, with an empty account).
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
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
             R"("location":"Binder 3","notes":")" +
                 std::string(notes, 'n') + R"(","purchase_price":1.25,"quantity":1,"scryfall_id":"p01"})");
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
      {"a page going back in time", [&](int n) { return n == 0 ? first : page_of(500, 1000); },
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
  std::vector<std::string> args = {TALLOWMERE_CLOUD_PULL_PROGRAM,         data_dir.string(), origin, "anon", "token",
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
    app.exec(
        "INSERT INTO cards (oracle_id, name) VALUES ('o1', 'One');"
        "INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('p01', 'o1', 'One')");
    HostileCloud cloud([&](int n) { return page_of(static_cast<uint64_t>(n) * 1000, 1000, c.notes); });
    const ChildPull pulled = pull_in_child(app.data_dir(), cloud.origin());
    EXPECT_EQ(pulled.exit_code, 1);
    EXPECT_EQ(pulled.err,
              "the cloud holds more for this pull than one pull takes (at most 200,000 rows, 192 MiB); "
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
  app.exec(
      "INSERT INTO cards (oracle_id, name) VALUES ('o1', 'One');"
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

// A service that answers every page by dripping it: `piece` bytes, then a pause, without end (the page
// never closes), until the client goes away. The pauses are the service's hostility, not the test's
// waiting: only the client's own bounds can end such a download.
class DrippingCloud {
 public:
  explicit DrippingCloud(size_t piece) {
    server_.Get("/rest/v1/sync_rows", [this, piece](const httplib::Request& req, httplib::Response& res) {
      if (req.has_param("select")) {
        res.set_header("Content-Range", "*/0");
        res.set_content("[]", "application/json");
        return;
      }
      {
        std::lock_guard lock(mutex_);
        ++pages_;
      }
      seen_.notify_all();
      res.set_chunked_content_provider(
          "application/json", [this, piece, n = uint64_t{0}](size_t, httplib::DataSink& sink) mutable {
            const std::string text = (n == 0 ? "[" : ",") + collection_row(n);
            ++n;
            for (size_t at = 0; at < text.size(); at += piece) {
              if (!sink.write(text.data() + at, std::min(piece, text.size() - at))) return false;
              std::unique_lock lock(mutex_);
              if (stop_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping_; })) return false;
            }
            return true;
          });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~DrippingCloud() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Waits until a page has been asked for.
  bool wait_for_page() {
    std::unique_lock lock(mutex_);
    return seen_.wait_for(lock, std::chrono::seconds(60), [this] { return pages_ > 0; });
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable seen_, stop_;
  int pages_ = 0;
  bool stopping_ = false;
};

const std::string kUser = "0b6f1a52-7d3e-4b1c-9c55-2f7e0e1d9a10";

// A drip that keeps every page within its own time-out still ends the pull at the bound it crosses, with
// an error that names that bound, and the device holds nothing of it. (The bounds are a test's small
// ones; the program's are 30 minutes and 8 KiB a second after 30 seconds.)
TEST(CloudDownload, ADrippingServiceEndsAtTheDeadlineOrTheLeastRate) {
  struct Case {
    const char* what;
    cloud::DownloadLimits limits;
    const char* error;
  };
  using std::chrono::milliseconds;
  const Case cases[] = {
      {"deadline",
       {milliseconds(1500), 0, milliseconds(0)},
       "sync pull stopped: it took longer than its limit of 1500 ms; nothing was changed"},
      {"deadline in seconds",
       {milliseconds(2000), 0, milliseconds(0)},
       "sync pull stopped: it took longer than its limit of 2 seconds; nothing was changed"},
      {"least rate",
       {milliseconds(30 * 60 * 1000), 64 * 1024, milliseconds(300)},
       "sync pull stopped: the cloud sent less than 64 KiB a second on average; nothing was changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    DrippingCloud cloud(16);
    const cloud::CloudSettings settings{cloud.origin(), "anon", c.limits};
    auto pulled = cloud::run_pull(app.state(), settings, "token", kUser);
    ASSERT_FALSE(pulled.ok());
    EXPECT_EQ(pulled.error().display(), c.error);
    EXPECT_EQ(app.count("SELECT count(*) FROM collection_items"), 0);
    EXPECT_FALSE(app.text("SELECT value FROM sync_state WHERE key = 'pull_cursor'"));
  }
}

// The running job stops on a cancel with its own text; a cancel with no job running tells so, and the
// next job is not touched by an earlier cancel.
TEST(CloudDownload, ACancelStopsTheRunningPull) {
  TestApp app;
  app.exec(
      "INSERT INTO cards (oracle_id, name) VALUES ('o1', 'One');"
      "INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('p01', 'o1', 'One')");
  EXPECT_FALSE(cloud::cancel_cloud_job());
  DrippingCloud cloud(16);
  const cloud::CloudSettings settings{cloud.origin(), "anon"};
  Result<cloud::SyncSummary> pulled = AppError::message("not run");
  std::thread pull([&] { pulled = cloud::run_pull(app.state(), settings, "token", kUser); });
  ASSERT_TRUE(cloud.wait_for_page());
  EXPECT_TRUE(cloud::cancel_cloud_job());
  pull.join();
  ASSERT_FALSE(pulled.ok());
  EXPECT_EQ(pulled.error().display(), cloud::kSyncCancelled);
  EXPECT_EQ(app.count("SELECT count(*) FROM collection_items"), 0);
  EXPECT_FALSE(cloud::cancel_cloud_job());

  HostileCloud quick([](int) { return "[" + collection_row(0) + "]"; });
  auto next = cloud::run_pull(app.state(), {quick.origin(), "anon"}, "token", kUser);
  ASSERT_TRUE(next.ok()) << next.error().display();
  EXPECT_EQ(next->inserted, 1u);
}

}  // namespace
}  // namespace tcg::test
