/*
 * Writes JSON backups into a "safety-backups" folder beside the database file, either of the
 * user's cloud rows or of local data. Both kinds end in write_safety_backup, which finds an unused
 * file name and lets a callback supply the text piece by piece. The cloud document is printed row
 * by row from the finished download, while the local one is built whole in memory first. An error
 * at any step goes back to the caller, and a path is returned only once the writing has succeeded.
 */
#include "cloud/safety_backup.hpp"

#include <fstream>
#include <system_error>

#include "base/fs.hpp"

namespace tcg::cloud {

namespace {

// DataJson orders its keys by bytes, so the printed text does not depend on the order in which the
// keys arrived.
DataJson sorted(const Json& value) { return DataJson(value); }

Result<DataJson> read_rows(db::Connection& conn, const std::string& sql, const std::vector<std::string_view>& excluded,
                           bool keep_id) {
  TCG_ASSIGN(auto st, conn.prepare(sql));
  std::vector<std::string> names;
  for (int i = 0; i < st.column_count(); ++i) names.push_back(st.column_name(i));
  DataJson rows = DataJson::array();
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(DataJson object, row_to_json(row, names, excluded));
    // row_to_json leaves `id` out, so it is put back from column 0: with `keep_id` the query must
    // select the integer id first.
    if (keep_id) object["id"] = row.get_int(0);
    rows.push_back(std::move(object));
    return ok();
  }));
  return rows;
}

}  // namespace

Result<std::filesystem::path> write_safety_backup(db::Connection& conn, std::string_view label,
                                                  const BackupText& write) {
  const std::string file = conn.main_file();
  if (file.empty() || file == ":memory:") return AppError::io("the database has no file to keep a backup beside");
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  // A bare file name such as "cards.db" has no parent path.
  if (parent.empty()) return AppError::io("the database has no folder to keep a backup in");
  const std::filesystem::path folder = parent / "safety-backups";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return io_error(ec);
  TCG_ASSIGN(auto stamp, db::query_opt_text(conn, "SELECT strftime('%Y%m%d-%H%M%S','now')"));
  if (!stamp) return AppError::database(db::no_rows_text());
  // `label` goes into the file name as it is, so it must hold only characters a file name may
  // have, and no path separator.
  const std::string base = *stamp + "-" + std::string(label);
  std::filesystem::path path = folder / (base + ".json");
  // Two backups with one label in the same second get "-2", then "-3", instead of overwriting each
  // other. exists() returns false on an error, so `|| ec` enters the body to report it rather than
  // take the name as free.
  for (int n = 2; std::filesystem::exists(path, ec) || ec; ++n) {
    if (ec) return io_error(ec);
    path = folder / (base + "-" + std::to_string(n) + ".json");
  }
  TCG_TRY(replace_file(path, [&](const std::filesystem::path& temp) -> Status {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    auto put = [&](std::string_view piece) -> Status {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      if (!out) return AppError::io("could not write " + display_path(temp));
      return ok();
    };
    TCG_TRY(write(put));
    out.close();
    // Buffered bytes may reach the disk only at close, so a full disk can first show here, after
    // every `put` has succeeded.
    if (!out) return AppError::io("could not write " + display_path(temp));
    return ok();
  }));
  return path;
}

Result<std::filesystem::path> write_safety_backup(db::Connection& conn, std::string_view label,
                                                  const DataJson& document) {
  return write_safety_backup(
      conn, label, [&](const std::function<Status(std::string_view)>& put) { return put(json_text(document, 2)); });
}

Status write_cloud_document(const std::vector<RemoteRow>& rows, const std::function<Status(std::string_view)>& put) {
  // The text the whole document would print as, one row at a time: each row's object at the depth of
  // the rows' array.
  if (rows.empty()) return put("{\n  \"kind\": \"cloud\",\n  \"rows\": []\n}");
  TCG_TRY(put("{\n  \"kind\": \"cloud\",\n  \"rows\": ["));
  bool first = true;
  for (const RemoteRow& row : rows) {
    // Only this row's data text is parsed at a time, which keeps the parsed form of a large
    // download out of memory.
    const DataJson object{{"data", sorted(row_data(row))},
                          {"deleted_at", row.deleted_at ? DataJson(*row.deleted_at) : DataJson(nullptr)},
                          {"table_name", row.table_name},
                          {"uid", row.uid},
                          {"updated_at", row.updated_at}};
    // The comma goes before each row but the first, so none trails the last one.
    std::string text = first ? "\n    " : ",\n    ";
    first = false;
    // The object is printed as if at the outermost level, so each of its line breaks gets four
    // more spaces: a member indented by 2 ends at 6. Line breaks inside strings are escaped in
    // JSON, so this touches layout alone.
    for (char c : json_text(object, 2)) {
      text += c;
      if (c == '\n') text += "    ";
    }
    TCG_TRY(put(text));
  }
  return put("\n  ]\n}");
}

Result<std::optional<std::filesystem::path>> backup_cloud_snapshot(db::Connection& conn, const CloudAccess& access,
                                                                   std::string_view label) {
  TCG_ASSIGN(auto rows, fetch_remote_rows(access, kEpochCursor));
  // An empty cloud writes no file; the empty optional tells that apart from a failure.
  if (rows.empty()) return std::optional<std::filesystem::path>();
  TCG_ASSIGN(auto path, write_safety_backup(conn, label, [&](const std::function<Status(std::string_view)>& put) {
               return write_cloud_document(rows, put);
             }));
  return std::optional<std::filesystem::path>(std::move(path));
}

Result<std::filesystem::path> backup_local_snapshot(db::Connection& conn, std::string_view label) {
  DataJson tables = DataJson::object();
  // Each table is read by its own SELECT, so the tables, tombstones and versions show one common
  // state only if the caller holds a transaction around the call.
  for (std::string_view table : kSyncedTables) {
    TCG_ASSIGN(tables[std::string(table)], read_rows(conn, "SELECT * FROM " + std::string(table), {}, false));
  }
  DataJson tombstones = DataJson::array();
  {
    TCG_ASSIGN(auto st, conn.prepare("SELECT table_name, uid, deleted_at FROM sync_tombstones"));
    TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
      tombstones.push_back(
          DataJson{{"deleted_at", row.get_text(2)}, {"table_name", row.get_text(0)}, {"uid", row.get_text(1)}});
      return ok();
    }));
  }
  // The LEFT JOIN keeps versions whose deck no longer exists, with a null deck_uid.
  TCG_ASSIGN(DataJson versions,
             read_rows(conn,
                       "SELECT v.id, v.deck_id, d.uid AS deck_uid, v.name, v.snapshot, v.card_count, "
                       "v.created_at FROM deck_versions v LEFT JOIN decks d ON d.id = v.deck_id",
                       {}, true));
  DataJson document{{"deck_versions", std::move(versions)},
                    {"kind", "local"},
                    {"tables", std::move(tables)},
                    {"tombstones", std::move(tombstones)}};
  return write_safety_backup(conn, label, document);
}

}  // namespace tcg::cloud
