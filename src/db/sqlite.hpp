#pragma once
// The one SQLite adapter: a connection, a prepared statement with positional binding and typed column
// reads, and a transaction guard. sqlite3.h stays out of every header; every SQLite failure becomes
// AppError::database here, with SQLite's own message.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tcg::db {

class Statement;

// A column or parameter value as SQLite types it.
enum class ValueType { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

// Marker for binding SQL NULL.
struct Null {};

class Connection {
 public:
  // Opens (creating when missing) the file read-write with URI names, no SQLite mutex, extended
  // result codes and a 5000 ms busy handler. Nothing else: settings and functions are applied by the
  // callers in connection.hpp.
  static Result<Connection> open(const std::filesystem::path& path);

  Connection();
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  bool is_open() const { return db_ != nullptr; }
  void close();

  // Runs one or more statements that return no rows.
  Status exec(std::string_view sql);
  // Prepares one statement. The statement must not outlive the connection.
  Result<Statement> prepare(std::string_view sql);
  // Prepares once per connection and keeps it; reset before it is handed out again.
  Result<Statement*> cached(std::string_view sql);

  int64_t last_insert_rowid() const;
  int64_t changes() const;
  bool in_transaction() const;

  // user_version of the main database.
  Result<int64_t> user_version();
  Status set_user_version(int64_t v);

  // The current error of the connection as the display detail SQLite gives.
  std::string last_error() const;
  AppError error(int rc) const;
  // True when the last failure was the table refusing the values themselves: a constraint (NOT NULL,
  // CHECK, UNIQUE, FOREIGN KEY) or a value of a type the column does not take.
  bool refused_values() const;
  // The file of the main database; empty for an in-memory or temporary one.
  std::string main_file() const;

  sqlite3* raw() const { return db_; }

 private:
  explicit Connection(sqlite3* db);
  sqlite3* db_ = nullptr;
  struct Cache;
  std::unique_ptr<Cache> cache_;
};

class Statement {
 public:
  Statement() = default;
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Positional binding, index from 1 as in ?1.
  Statement& bind(int index, int64_t v);
  Statement& bind(int index, int v) { return bind(index, static_cast<int64_t>(v)); }
  Statement& bind(int index, double v);
  Statement& bind(int index, bool v) { return bind(index, static_cast<int64_t>(v ? 1 : 0)); }
  Statement& bind(int index, std::string_view v);
  Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, Null);
  Statement& bind_blob(int index, const void* data, size_t size);
  template <class T>
  Statement& bind(int index, const std::optional<T>& v) {
    return v ? bind(index, *v) : bind(index, Null{});
  }
  // Binds every argument in order from ?1.
  template <class... Ts>
  Statement& bind_all(const Ts&... vs) {
    int i = 0;
    (bind(++i, vs), ...);
    return *this;
  }

  // One execution of a statement without rows: reset, bind every argument from ?1, step to the end.
  template <class... Ts>
  Status execute(const Ts&... vs) {
    reset();
    bind_all(vs...);
    return run();
  }

  // Steps once: true when a row is available, false when done. A bind failure recorded earlier is
  // reported here.
  Result<bool> step();
  // Steps to the end, for statements without rows.
  Status run();
  // Resets for another run and clears bindings.
  void reset();

  int column_count() const;
  ValueType column_type(int col) const;
  std::string column_name(int col) const;
  bool is_null(int col) const { return column_type(col) == ValueType::Null; }
  int64_t get_int(int col) const;
  double get_double(int col) const;
  std::string get_text(int col) const;
  std::string_view get_text_view(int col) const;
  std::vector<uint8_t> get_blob(int col) const;
  std::optional<int64_t> get_opt_int(int col) const;
  std::optional<double> get_opt_double(int col) const;
  std::optional<std::string> get_opt_text(int col) const;

  // Strict reads that fail like the database layer: "Invalid column type {type} at index: {i}, name: {n}".
  Result<int64_t> read_int(int col) const;
  // A number: a real or an integer column.
  Result<double> read_double(int col) const;
  Result<std::string> read_text(int col) const;
  // Text or NULL; any other storage class fails as above.
  Result<std::optional<std::string>> read_opt_text(int col) const;
  // A number (a real or an integer column) or NULL; any other storage class fails as above.
  Result<std::optional<double>> read_opt_double(int col) const;
  // The failure of a strict read of column `col` as it now stands.
  AppError wrong_type(int col) const;
  // An integer column read as a flag: non-zero is true.
  Result<bool> read_bool(int col) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db, bool owned);
  AppError column_type_error(int type, int col) const;
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
  bool owned_ = true;
  // The first bind failure since the last reset, with SQLite's text of it taken when it happened (a later
  // bind that succeeds clears the connection's error).
  int bind_rc_ = 0;
  std::string bind_error_;
};

// Rolls back unless commit() succeeded. Nested use is a savepoint, so a rebuild inside a caller's
// transaction rolls back only itself.
class Transaction {
 public:
  // A transaction that writes. At the top level it starts IMMEDIATE: it takes the write lock at once
  // (waiting the busy timeout for another process's writer), so a command that reads and then writes never
  // finds its read outdated and fails "database is locked" half-way.
  static Result<Transaction> begin(Connection& conn);
  // A transaction that only reads: every statement in it sees the database as of its first read, and it
  // never takes the write lock, so a writer elsewhere goes on beside it (WAL).
  static Result<Transaction> read(Connection& conn);
  Transaction(Transaction&&) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();
  Status commit();

 private:
  Transaction(Connection* conn, std::string savepoint);
  static Result<Transaction> start(Connection& conn, const char* top_level);
  Connection* conn_ = nullptr;
  std::string savepoint_;  // empty: a top-level transaction
};

// Runs `body` (returning a Result or Status) inside one writing transaction: committed when it succeeds,
// rolled back when it fails.
template <class F>
auto in_transaction(Connection& conn, F&& body) -> decltype(body()) {
  auto tx = Transaction::begin(conn);
  if (!tx.ok()) return std::move(tx).error();
  auto result = body();
  if (!result.ok()) return result;
  auto committed = tx->commit();
  if (!committed.ok()) return std::move(committed).error();
  return result;
}

// The row walk: a statement that returns many rows is stepped by one of these two. A row's columns are
// read strictly (read_int, read_text, read_double, read_bool: a NULL or another storage class fails with
// the column's type error) where the column cannot be NULL, and with the NULL-taking reads (get_opt_text,
// get_opt_int, get_opt_double, or read_opt_text where any other storage class is a fault) only where NULL
// is a real value: a nullable column, a LEFT JOIN.
//
// Steps `st` to its end, handing each row to `on_row(const Statement&) -> Status`; the first failure of a
// step or of on_row ends the walk with that failure. A walk that stops early is reset (bindings cleared),
// so a cached statement keeps no read open; one that reaches the end holds none already.
template <class OnRow>
Status each_row(Statement& st, OnRow&& on_row) {
  for (;;) {
    Result<bool> row = st.step();
    if (row.ok() && !*row) return ok();
    Status status = row.ok() ? Status(on_row(static_cast<const Statement&>(st))) : Status(std::move(row).error());
    if (!status.ok()) {
      st.reset();
      return status;
    }
  }
}
// The rows of `st` in order, each read by `read_row(const Statement&) -> Result<T>`; the first failure of
// a step or of read_row instead.
template <class ReadRow>
auto collect_rows(Statement& st, ReadRow&& read_row)
    -> Result<std::vector<typename std::invoke_result_t<ReadRow&, const Statement&>::value_type>> {
  std::vector<typename std::invoke_result_t<ReadRow&, const Statement&>::value_type> rows;
  TCG_TRY(each_row(st, [&](const Statement& row) -> Status {
    TCG_ASSIGN(auto value, read_row(row));
    rows.push_back(std::move(value));
    return ok();
  }));
  return rows;
}

// One-row helpers, of the first column of the first row. query_int fails with "Query returned no rows"
// when nothing matches; query_opt_text gives no text then, and for a column that is not text.
Result<int64_t> query_int(Connection& conn, std::string_view sql);
Result<std::optional<std::string>> query_opt_text(Connection& conn, std::string_view sql);

inline const char* no_rows_text() { return "Query returned no rows"; }

}  // namespace tcg::db
