#pragma once
// Backups of the live database: a copy written to a file the user names, and the restore of such a copy
// over the live database.
#include <cstdint>
#include <filesystem>

#include "base/result.hpp"
#include "core/state.hpp"

namespace tcg {

// Copies the live database into `dest` with SQLite's online backup, under the shared connection's lock,
// and returns the size of the written file (0 when it cannot be read back). The copy is written to a
// temporary file and renamed into place, so a failure leaves no partial file. Refuses the live database
// and its -wal and -shm files with InvalidInput "the backup file cannot be the live database".
Result<uint64_t> export_backup_to(AppState& state, const std::filesystem::path& dest);

// Replaces the live database with the backup at `src` and migrates it at once. NotFound (the path) for a
// missing file; InvalidInput for the live database, for a file that is not a backup of this program
// ("that file is not a Tallowmere TCG backup") and for one of a newer schema ("that backup was made by a
// newer version of Tallowmere TCG"), and for one whose schema objects are not exactly those the migrations
// make for its version ("that backup's database structure is not one Tallowmere TCG makes: …"); Database
// for a file SQLite cannot read. A refused backup leaves the live database untouched.
Status import_backup_from(AppState& state, const std::filesystem::path& src);

}  // namespace tcg
