#pragma once
// Safety backups: before a step destroys one side of the synced data, that side is saved as a JSON file
// in `safety-backups` beside the database ("{yyyymmdd-HHMMSS}-{label}.json", pretty-printed, keys
// sorted). A backup never replaces an earlier one (a later one of the same second takes "-2", "-3" ...)
// and is written to a temporary name and renamed, so a file under its final name is always complete.
// The callers run the destructive step only when the backup was written: a failure here is returned.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cloud/rest_client.hpp"

namespace tcg::cloud {

// Writes the document; the path of the file.
Result<std::filesystem::path> write_safety_backup(db::Connection& conn, std::string_view label,
                                                  const DataJson& document);
// Writes the text `write` hands piece by piece to `put`, so a large document is never held whole.
using BackupText = std::function<Status(const std::function<Status(std::string_view)>& put)>;
Result<std::filesystem::path> write_safety_backup(db::Connection& conn, std::string_view label,
                                                  const BackupText& write);
// The text of the cloud document of these rows ({"kind": "cloud", "rows": [...]}), row by row.
Status write_cloud_document(const std::vector<RemoteRow>& rows, const std::function<Status(std::string_view)>& put);
// Every cloud row of the user; no file (nothing) when the cloud holds none.
Result<std::optional<std::filesystem::path>> backup_cloud_snapshot(db::Connection& conn, const CloudAccess& access,
                                                                   std::string_view label);
// Every row of the seven synced tables, the tombstones, and the saved deck versions (which are not
// synced, so keeping the cloud copy would lose them otherwise).
Result<std::filesystem::path> backup_local_snapshot(db::Connection& conn, std::string_view label);

}  // namespace tcg::cloud
