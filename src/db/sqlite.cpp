/*
 * Wraps SQLite's C handles in owners that can be moved but not copied, and turns its result codes
 * into AppError::database. A Connection opens the database and prepares statements; a Statement is
 * then bound, stepped and read by column, and a bind that fails is held back until the next step
 * reports it. Statements and transactions borrow the connection, so it has to stay open while they
 * are in use. A Transaction picks BEGIN or SAVEPOINT by whether one is already open, and its
 * destructor undoes whatever commit() did not finish.
 */
#include "db/sqlite.hpp"

#include <sqlite3.h>

#include <atomic>
#include <map>

#include "base/text.hpp"

namespace tcg::db {

namespace {

// Prefers the connection's own message, which names the table or column at fault. The numbered
// form serves a null handle or an empty message, so `rc` matters only then.
std::string describe(sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  const char* generic = sqlite3_errstr(rc);
  // SQLite reports its generic description when it has nothing specific; both are its own words.
  if (msg && *msg) return msg;
  return "Error code " + std::to_string(rc) + ": " + (generic ? generic : "unknown error");
}

const char* type_name(int t) {
  switch (t) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// Shared by every connection in the process and atomic, so connections on different threads can
// draw names at the same time.
std::atomic<int> savepoint_counter{0};

}  // namespace

// std::less<> lets a string_view be looked up without building a string. Map nodes do not move
// when others are added, so the pointers cached() hands out stay good until close().
struct Connection::Cache {
  std::map<std::string, Statement, std::less<>> statements;
};

Connection::Connection() = default;
Connection::Connection(sqlite3* db) : db_(db), cache_(std::make_unique<Cache>()) {}
// Statements hold the sqlite3 handle and not the Connection, so the cached ones go on working
// after the move. The source's handle is nulled so that its destructor closes nothing.
Connection::Connection(Connection&& o) noexcept : db_(o.db_), cache_(std::move(o.cache_)) { o.db_ = nullptr; }
Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db_ = o.db_;
    cache_ = std::move(o.cache_);
    o.db_ = nullptr;
  }
  return *this;
}
Connection::~Connection() { close(); }

void Connection::close() {
  // Cached statements are finalised before their handle is closed. If a caller still holds a
  // statement of its own, sqlite3_close_v2 puts off freeing the handle until that one is finalised
  // too.
  if (cache_) cache_->statements.clear();
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Result<Connection> Connection::open(const std::filesystem::path& path) {
  // SQLite takes the name as UTF-8 text; the native form of a path is its bytes here.
  const std::string p = path.native();
  // SQLite reads the name up to the first NUL, so a longer path would open a different file.
  if (p.find('\0') != std::string::npos) return AppError::database("Invalid path: path contains a NUL character");
  if (!valid_utf8(p)) return AppError::database("Invalid path: " + utf8_lossy(p));
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(p.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually gives a handle even when opening fails; the message lives in it, so it is
    // copied out before the close.
    std::string msg = describe(raw, rc);
    if ((rc & 0xff) == SQLITE_CANTOPEN) msg += ": " + p;
    sqlite3_close_v2(raw);
    return AppError::database(msg);
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  return Connection(raw);
}

Status Connection::exec(std::string_view sql) {
  // sqlite3_exec needs a terminated string, which a string_view does not promise.
  std::string s(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : describe(db_, rc);
    sqlite3_free(err);
    return AppError::database(msg);
  }
  return ok();
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return error(rc);
  return Statement(stmt, db_, true);
}

// Keyed by the exact SQL text. Asking again for the same text resets the one shared statement, so
// a walk over its rows must be finished before that text is requested again, also by a function
// called from within the walk.
Result<Statement*> Connection::cached(std::string_view sql) {
  auto it = cache_->statements.find(sql);
  if (it != cache_->statements.end()) {
    it->second.reset();
    return &it->second;
  }
  TCG_ASSIGN(Statement st, prepare(sql));
  auto [pos, _] = cache_->statements.emplace(std::string(sql), std::move(st));
  return &pos->second;
}

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int64_t Connection::changes() const { return sqlite3_changes64(db_); }
// Autocommit is off from a BEGIN or an outermost SAVEPOINT until it is committed or rolled back.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Result<int64_t> Connection::user_version() { return query_int(*this, "PRAGMA user_version"); }
Status Connection::set_user_version(int64_t v) { return exec("PRAGMA user_version = " + std::to_string(v)); }

std::string Connection::last_error() const { return describe(db_, sqlite3_extended_errcode(db_)); }
AppError Connection::error(int rc) const { return AppError::database(describe(db_, rc)); }
bool Connection::refused_values() const {
  // The low byte of an extended code is its primary code: a UNIQUE failure is 2067, and 2067 &
  // 0xff is 19, SQLITE_CONSTRAINT.
  const int primary = sqlite3_extended_errcode(db_) & 0xff;
  return primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH;
}
std::string Connection::main_file() const {
  const char* name = sqlite3_db_filename(db_, "main");
  return name ? name : "";
}

// ---- Statement ----

Statement::Statement(sqlite3_stmt* stmt, sqlite3* db, bool owned) : stmt_(stmt), db_(db), owned_(owned) {}
Statement::Statement(Statement&& o) noexcept
    : stmt_(o.stmt_), db_(o.db_), owned_(o.owned_), bind_rc_(o.bind_rc_), bind_error_(std::move(o.bind_error_)) {
  // Without this both objects would finalise the same statement.
  o.stmt_ = nullptr;
}
Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    if (stmt_ && owned_) sqlite3_finalize(stmt_);
    stmt_ = o.stmt_;
    db_ = o.db_;
    owned_ = o.owned_;
    bind_rc_ = o.bind_rc_;
    bind_error_ = std::move(o.bind_error_);
    o.stmt_ = nullptr;
  }
  return *this;
}
Statement::~Statement() {
  if (stmt_ && owned_) sqlite3_finalize(stmt_);
}

// Keeps the first failure only, so binds can be chained without a check after each one.
#define TCG_BIND(call)                   \
  do {                                   \
    int rc_ = (call);                    \
    if (rc_ != SQLITE_OK && !bind_rc_) { \
      bind_rc_ = rc_;                    \
      bind_error_ = describe(db_, rc_);  \
    }                                    \
  } while (0)

Statement& Statement::bind(int i, int64_t v) {
  TCG_BIND(sqlite3_bind_int64(stmt_, i, v));
  return *this;
}
Statement& Statement::bind(int i, double v) {
  TCG_BIND(sqlite3_bind_double(stmt_, i, v));
  return *this;
}
Statement& Statement::bind(int i, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may go
  // away before the step.
  TCG_BIND(sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Statement& Statement::bind(int i, Null) {
  TCG_BIND(sqlite3_bind_null(stmt_, i));
  return *this;
}
Statement& Statement::bind_blob(int i, const void* data, size_t size) {
  TCG_BIND(sqlite3_bind_blob64(stmt_, i, data, size, SQLITE_TRANSIENT));
  return *this;
}
#undef TCG_BIND

Result<bool> Statement::step() {
  // The statement is not run when a bind failed. The record is cleared as it is reported.
  if (bind_rc_) {
    bind_rc_ = 0;
    return AppError::database(std::move(bind_error_));
  }
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return AppError::database(describe(db_, rc));
}

Status Statement::run() {
  for (;;) {
    TCG_ASSIGN(bool row, step());
    if (!row) return ok();
  }
}

void Statement::reset() {
  // The code sqlite3_reset returns repeats the failure of the last step, which step() has already
  // reported. Resetting alone would keep the old bindings, hence the next call.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bind_rc_ = 0;
  bind_error_.clear();
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }
// The cast relies on ValueType having the same numbers as SQLite's type codes, 1 to 5.
ValueType Statement::column_type(int c) const { return static_cast<ValueType>(sqlite3_column_type(stmt_, c)); }
std::string Statement::column_name(int c) const {
  const char* n = sqlite3_column_name(stmt_, c);
  return n ? n : "";
}
int64_t Statement::get_int(int c) const { return sqlite3_column_int64(stmt_, c); }
double Statement::get_double(int c) const { return sqlite3_column_double(stmt_, c); }
std::string_view Statement::get_text_view(int c) const {
  // The text is fetched before its size, because fetching may convert the value and the size must
  // be that of the converted form.
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
  if (!p) return {};
  return {p, static_cast<size_t>(sqlite3_column_bytes(stmt_, c))};
}
std::string Statement::get_text(int c) const { return std::string(get_text_view(c)); }
std::vector<uint8_t> Statement::get_blob(int c) const {
  auto p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, c));
  int n = sqlite3_column_bytes(stmt_, c);
  // NULL and a zero-length blob both come back as a null pointer and give an empty vector.
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
}
std::optional<int64_t> Statement::get_opt_int(int c) const {
  if (is_null(c)) return std::nullopt;
  return get_int(c);
}
std::optional<double> Statement::get_opt_double(int c) const {
  if (is_null(c)) return std::nullopt;
  return get_double(c);
}
std::optional<std::string> Statement::get_opt_text(int c) const {
  if (is_null(c)) return std::nullopt;
  return get_text(c);
}

AppError Statement::column_type_error(int type, int c) const {
  return AppError::database(std::string("Invalid column type ") + type_name(type) + " at index: " + std::to_string(c) +
                            ", name: " + column_name(c));
}
Result<int64_t> Statement::read_int(int c) const {
  // The type is taken before the value, since the plain getters convert silently: the text '12'
  // would come out of get_int as 12, but fails here.
  int t = sqlite3_column_type(stmt_, c);
  if (t != SQLITE_INTEGER) return column_type_error(t, c);
  return get_int(c);
}
Result<std::string> Statement::read_text(int c) const {
  int t = sqlite3_column_type(stmt_, c);
  if (t != SQLITE_TEXT) return column_type_error(t, c);
  return get_text(c);
}
Result<std::optional<std::string>> Statement::read_opt_text(int c) const {
  int t = sqlite3_column_type(stmt_, c);
  if (t == SQLITE_NULL) return std::optional<std::string>{};
  if (t != SQLITE_TEXT) return column_type_error(t, c);
  return std::optional<std::string>(get_text(c));
}
Result<std::optional<double>> Statement::read_opt_double(int c) const {
  int t = sqlite3_column_type(stmt_, c);
  if (t == SQLITE_NULL) return std::optional<double>{};
  // Integers are accepted because SQLite may hold a whole number as one; a stored 3 reads as 3.0.
  if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) return column_type_error(t, c);
  return std::optional<double>(get_double(c));
}
AppError Statement::wrong_type(int c) const { return column_type_error(sqlite3_column_type(stmt_, c), c); }
Result<bool> Statement::read_bool(int c) const {
  TCG_ASSIGN(int64_t v, read_int(c));
  return v != 0;
}
Result<double> Statement::read_double(int c) const {
  int t = sqlite3_column_type(stmt_, c);
  if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) return column_type_error(t, c);
  return get_double(c);
}

// ---- Transaction ----

Transaction::Transaction(Connection* conn, std::string savepoint) : conn_(conn), savepoint_(std::move(savepoint)) {}
Transaction::Transaction(Transaction&& o) noexcept : conn_(o.conn_), savepoint_(std::move(o.savepoint_)) {
  o.conn_ = nullptr;
}

Result<Transaction> Transaction::begin(Connection& conn) { return start(conn, "BEGIN IMMEDIATE"); }
Result<Transaction> Transaction::read(Connection& conn) { return start(conn, "BEGIN"); }

Result<Transaction> Transaction::start(Connection& conn, const char* top_level) {
  // Inside an open transaction `top_level` goes unused: the savepoint joins the outer transaction
  // with whatever locks that one holds.
  if (conn.in_transaction()) {
    std::string name = "tcg_sp_" + std::to_string(++savepoint_counter);
    TCG_TRY(conn.exec("SAVEPOINT " + name));
    return Transaction(&conn, name);
  }
  TCG_TRY(conn.exec(top_level));
  return Transaction(&conn, {});
}

Status Transaction::commit() {
  if (!conn_) return ok();
  Status s = savepoint_.empty() ? conn_->exec("COMMIT") : conn_->exec("RELEASE " + savepoint_);
  // After a failed commit conn_ stays set, so the destructor still rolls back. After a successful
  // one, a second commit() does nothing and returns ok.
  if (s.ok()) conn_ = nullptr;
  return s;
}

Transaction::~Transaction() {
  if (!conn_ || !conn_->is_open()) return;
  constexpr std::string_view kWhy = "a destructor cannot report; the caller already has the failure that got here";
  if (savepoint_.empty()) {
    // Some failures, such as a full disk, can make SQLite roll back by itself; a ROLLBACK would
    // then find no transaction.
    if (conn_->in_transaction()) ignore_failure(conn_->exec("ROLLBACK"), kWhy);
  } else {
    // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE takes it off,
    // and the outer transaction stays open.
    ignore_failure(conn_->exec("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_), kWhy);
  }
}

// ---- one-row helpers ----

Result<int64_t> query_int(Connection& conn, std::string_view sql) {
  TCG_ASSIGN(Statement st, conn.prepare(sql));
  TCG_ASSIGN(bool row, st.step());
  if (!row) return AppError::database(no_rows_text());
  // Strict, so a NULL fails too: max() over an empty table returns one row holding NULL, which is
  // a type error and not "no rows".
  return st.read_int(0);
}

Result<std::optional<std::string>> query_opt_text(Connection& conn, std::string_view sql) {
  TCG_ASSIGN(Statement st, conn.prepare(sql));
  TCG_ASSIGN(bool row, st.step());
  if (!row || st.column_type(0) != ValueType::Text) return std::optional<std::string>{};
  return std::optional<std::string>(st.get_text(0));
}

}  // namespace tcg::db
