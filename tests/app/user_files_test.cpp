// Every command that writes a file the user names: never onto the live database, and never half a
// file: a failed write keeps what the destination held before and leaves nothing beside it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>

#include "base/base64.hpp"
#include "db/sqlite.hpp"
#include "support/test_app.hpp"

namespace tcg {
namespace {

namespace fs = std::filesystem;
using test::TestApp;

// A file that cannot be opened reads as an empty string, the same as an empty file, so callers
// check first that the path is a regular file.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces whatever the file held; the temporary stream closes at the end of the statement, so the
// bytes are written out before the next line runs.
void write_all(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Sorted because a directory iterator promises no order, and the results are compared as whole
// lists. Files and folders directly inside `dir` are both named, so a leftover temporary file
// would show up.
std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// SQLite answers a sound database with the single row "ok", otherwise with rows naming problems,
// of which only the first is returned. A failing prepare or step becomes "unreadable", so callers
// need compare with "ok" alone.
std::string integrity(db::Connection& conn) {
  auto st = conn.prepare("PRAGMA integrity_check");
  if (!st.ok()) return "unreadable";
  auto row = st->step();
  if (!row.ok() || !*row) return "unreadable";
  return st->get_text(0);
}

// While alive, no file of this process may grow past `bytes`: a write beyond fails (EFBIG) as on a
// full disk.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit is set: by default SIGXFSZ ends the process instead of
  // letting the write return EFBIG. Only the soft limit changes, since an unprivileged process
  // could not raise a lowered hard limit again.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in reverse order, so the limit is never in force while the default signal action is
  // back.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

// A file-writing command with the arguments that write `path`.
struct Writer {
  const char* command;
  std::function<Json(const fs::path&)> args;
  // The exact error text expected when the path is the live database.
  std::string refusal;
};

std::vector<Writer> writers() {
  // Larger than the size limit below, like a real deck picture.
  const std::string picture = base64_encode(std::string(256 * 1024, '\x89'));
  return {
      {"save_binary",
       [picture](const fs::path& p) {
         return Json{{"path", p.string()}, {"dataBase64", picture}};
       },
       "invalid input: the file cannot be the live database"},
      {"export_backup",
       [](const fs::path& p) {
         return Json{{"dest", p.string()}};
       },
       "invalid input: the backup file cannot be the live database"},
  };
}

TEST(UserFiles, NoCommandWritesOntoTheLiveDatabase) {
  TestApp app;
  app.ok("set_setting", {{"key", "currency"}, {"value", "eur"}});
  const fs::path live = app.state().db_path();
  const fs::path elsewhere = app.data_dir() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_symlink(live, elsewhere / "link.db");
  const auto live_size = fs::file_size(live);

  // The main file, the two companions SQLite keeps in WAL mode, and two other spellings of the
  // main file: through a symbolic link and through "..". Comparing path strings alone would miss
  // the last two.
  const fs::path paths[] = {
      live, live.string() + "-wal", live.string() + "-shm", elsewhere / "link.db", elsewhere / ".." / "tallowmere.db",
  };
  for (const auto& w : writers()) {
    for (const auto& p : paths) {
      EXPECT_EQ(app.fails(w.command, w.args(p)), w.refusal) << w.command << " " << p;
    }
  }
  EXPECT_EQ(fs::file_size(live), live_size);
  EXPECT_EQ(app.ok("get_setting", {{"key", "currency"}}), "eur");
  auto db = app.state().db.lock();
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(integrity(**db), "ok");
}

TEST(UserFiles, AFailedWriteKeepsThePreviousFileAndLeavesNothingBeside) {
  TestApp app;
  const fs::path dir = app.data_dir() / "out";
  fs::create_directories(dir);
  struct Failure {
    const char* what;
    // Called again for each writer, which matters for previous.bin: the writer before has just
    // filled it with its full output, and this puts the short "previous" back.
    std::function<fs::path()> prepare;  // the destination
    bool limit_size;
  };
  const Failure failures[] = {
      {"the write fails part-way",
       [&] {
         write_all(dir / "previous.bin", "previous");
         return dir / "previous.bin";
       },
       true},
      {"the destination is a folder",
       [&] {
         fs::create_directories(dir / "folder" / "inside");
         return dir / "folder";
       },
       false},
      {"the folder does not exist", [&] { return dir / "missing" / "file.bin"; }, false},
  };
  for (const auto& w : writers()) {
    for (const auto& f : failures) {
      SCOPED_TRACE(std::string(w.command) + ": " + f.what);
      const fs::path dest = f.prepare();
      // Listed after prepare(), so what the case itself creates counts as already there.
      const auto before = folder_names(dir);
      const std::string previous = fs::is_regular_file(dest) ? read_all(dest) : "";
      test::Reply r;
      {
        // The optional confines the limit to this block; it is lifted before the checks below and
        // before the full write that ends each writer's pass.
        std::optional<FileSizeLimit> limit;
        if (f.limit_size) limit.emplace(64 * 1024);
        r = app.call(w.command, w.args(dest));
      }
      EXPECT_FALSE(r.ok) << r.value;
      const std::string text = r.value.is_string() ? r.value.get<std::string>() : "";
      EXPECT_TRUE(text.rfind("io error: ", 0) == 0 || text.rfind("database error: ", 0) == 0) << text;
      EXPECT_EQ(folder_names(dir), before);
      if (fs::is_regular_file(dest)) {
        // Compared inside EXPECT_TRUE, so a mismatch prints the short message rather than the
        // binary contents.
        EXPECT_TRUE(read_all(dest) == previous) << "the previous content was replaced";
      } else if (fs::is_directory(dest)) {
        EXPECT_EQ(folder_names(dest), std::vector<std::string>{"inside"});
      }
      EXPECT_FALSE(fs::exists(dir / "missing"));
    }
    // Then the same destination is written whole.
    const fs::path dest = dir / "previous.bin";
    app.ok(w.command, w.args(dest));
    EXPECT_GT(fs::file_size(dest), 64u * 1024) << w.command;
    // "folder" remains from the second failure case; any other extra name would be a leftover of
    // the write.
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"folder", "previous.bin"})) << w.command;
  }
  // The backup written whole is a database.
  auto copy = db::Connection::open(dir / "previous.bin");
  // previous.bin holds the output of the last entry in writers(), export_backup; with the entries
  // reordered this would try to open the picture.
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(integrity(*copy), "ok");
}

}  // namespace
}  // namespace tcg
