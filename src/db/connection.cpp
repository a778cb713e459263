#include "db/connection.hpp"

#include <sqlite3.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "db/migrations.hpp"
#include "base/text.hpp"

namespace tcg::db {

namespace {

// Applied to every connection right after opening, in this order.
constexpr std::string_view kConnectionSettings = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA foreign_keys = ON;
PRAGMA busy_timeout = 5000;
PRAGMA temp_store = MEMORY;
)sql";

// Reads the one argument of a fold function as UTF-8 text. NULL reads as the empty text. Any other
// type, or text that is not UTF-8, sets the call's error and gives false.
bool read_text_argument(sqlite3_context* ctx, sqlite3_value* arg, std::string_view& text) {
  switch (sqlite3_value_type(arg)) {
    case SQLITE_NULL: text = {}; return true;
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(arg));
      const int n = sqlite3_value_bytes(arg);
      if (!p) {  // only when SQLite ran out of memory converting the value
        sqlite3_result_error_nomem(ctx);
        return false;
      }
      text = {p, static_cast<size_t>(n)};
      if (Status utf8 = check_utf8(text); !utf8.ok()) {
        const std::string msg = "Conversion error from type Text at index: 0, " + utf8.error().detail();
        sqlite3_result_error(ctx, msg.c_str(), -1);
        return false;
      }
      return true;
    }
    case SQLITE_INTEGER:
      sqlite3_result_error(ctx, "Invalid function parameter type Integer at index 0", -1);
      return false;
    case SQLITE_FLOAT: sqlite3_result_error(ctx, "Invalid function parameter type Real at index 0", -1); return false;
    default: sqlite3_result_error(ctx, "Invalid function parameter type Blob at index 0", -1); return false;
  }
}

// Hands the folded text to SQLite, which copies it. A result above SQLite's length limit fails the
// call with SQLite's "string or blob too big".
void set_text_result(sqlite3_context* ctx, std::string& out) {
  sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (out.capacity() > (64u << 10)) std::string().swap(out);
}

// Nothing may unwind into SQLite: any failure becomes the error of the calling statement.
template <class Body>
void guarded_call(sqlite3_context* ctx, Body&& body) noexcept {
  try {
    body();
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  } catch (const std::exception& e) {
    const std::string msg = std::string("text fold failed: ") + e.what();
    sqlite3_result_error(ctx, msg.c_str(), -1);
  } catch (...) {
    sqlite3_result_error(ctx, "text fold failed", -1);
  }
}

// fold(x): fold_text of x.
void sql_fold(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
  guarded_call(ctx, [&] {
    std::string_view text;
    if (!read_text_argument(ctx, argv[0], text)) return;
    thread_local std::string out;
    fold_text_into(text, out);
    set_text_result(ctx, out);
  });
}

// ocrfold(x): ocr_fold of fold_text of x.
void sql_ocrfold(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
  guarded_call(ctx, [&] {
    std::string_view text;
    if (!read_text_argument(ctx, argv[0], text)) return;
    thread_local std::string folded;
    thread_local std::string out;
    fold_text_into(text, folded);
    ocr_fold_into(folded, out);
    if (folded.capacity() > (64u << 10)) std::string().swap(folded);
    set_text_result(ctx, out);
  });
}

// Open, settings, functions. On failure the local connection closes as the error is returned, so
// no half-configured connection ever escapes.
Result<Connection> open_configured(const std::filesystem::path& path) {
  TCG_ASSIGN(Connection conn, Connection::open(path));
  TCG_TRY(conn.exec(kConnectionSettings));
  TCG_TRY(register_sql_functions(conn));
  return conn;
}

}  // namespace

Status register_sql_functions(Connection& conn) {
  constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  struct Function {
    const char* name;
    void (*body)(sqlite3_context*, int, sqlite3_value**) noexcept;
  };
  const Function functions[] = {{"fold", &sql_fold}, {"ocrfold", &sql_ocrfold}};
  for (const auto& f : functions) {
    const int rc = sqlite3_create_function_v2(conn.raw(), f.name, 1, flags, nullptr, f.body, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return conn.error(rc);
  }
  return ok();
}

Result<Connection> open_connection(const std::filesystem::path& path) { return open_configured(path); }

Result<Connection> open_read_connection(const std::filesystem::path& path) {
  TCG_ASSIGN(Connection conn, open_configured(path));
  TCG_TRY(conn.exec("PRAGMA query_only = ON; PRAGMA cache_size = -" + std::to_string(kInterfaceCacheMiB * 512) +
                    "; PRAGMA mmap_size = " + std::to_string(kReadMapBytes)));
  return conn;
}

Result<Connection> open_import_connection(const std::filesystem::path& path) {
  TCG_ASSIGN(Connection conn, open_configured(path));
  // Temporary data (statement journals of the rebuilds' large statements, sorters) goes to files: in
  // memory it would hold a copy of every page such a statement changes.
  TCG_TRY(conn.exec("PRAGMA cache_size = -" + std::to_string(kImportCacheMiB * 1024) + "; PRAGMA temp_store = FILE"));
  return conn;
}

Result<Connection> init_database(const std::filesystem::path& path) {
  TCG_ASSIGN(Connection conn, open_configured(path));
  TCG_TRY(conn.exec("PRAGMA cache_size = -" + std::to_string(kInterfaceCacheMiB * 1024)));
  TCG_TRY(run_migrations(conn));
  return conn;
}

}  // namespace tcg::db
