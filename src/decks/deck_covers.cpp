/*
 * Stores, replaces and clears a deck's cover picture, keeping the file on disk and the path in the
 * decks row in step. Setting a cover validates the source, writes a copy under an unused name, and
 * only then takes the database lock to record it; a failure after the copy removes that copy
 * again. Both public commands read the old path before overwriting it and delete the old file
 * last, so a failed update never leaves the row pointing at a file they deleted. Every such
 * deletion passes through is_own_cover_file.
 */
#include "decks/deck_covers.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "base/clock.hpp"
#include "base/fs.hpp"
#include "base/text.hpp"
#include "decks/deck_records.hpp"

namespace tcg::decks {

namespace {

// Lower case only: set_deck_cover lowers the extension before looking it up, while names checked
// by cover_file_name must match exactly.
constexpr std::string_view kAcceptedExtensions[] = {"png", "jpg", "jpeg", "webp", "gif"};

bool accepted_extension(std::string_view ext) {
  return std::find(std::begin(kAcceptedExtensions), std::end(kAcceptedExtensions), ext) !=
         std::end(kAcceptedExtensions);
}

// The first bytes of a PNG, JPEG, GIF or WEBP file.
bool has_image_signature(std::string_view b) {
  // In a WEBP file bytes 4 to 7 hold the RIFF size, which varies, so the check skips from RIFF to
  // the WEBP tag at offset 8; the length test keeps substr in range.
  return b.starts_with("\x89PNG\r\n\x1a\n") || b.starts_with("\xFF\xD8\xFF") || b.starts_with("GIF87a") ||
         b.starts_with("GIF89a") || (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP");
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "deck_{digits}_{digits}.{accepted extension}"
bool cover_file_name(std::string_view name) {
  // For "deck_12_1700000000000.png" the rest after the prefix has its underscore at 2 and its last
  // dot at 16, giving "12", the 13 digits between them and "png". The name built in set_deck_cover
  // has to keep this shape, or old covers are no longer recognised and stay on disk.
  if (name.substr(0, 5) != "deck_") return false;
  name.remove_prefix(5);
  const size_t under = name.find('_');
  const size_t dot = name.rfind('.');
  if (under == std::string_view::npos || dot == std::string_view::npos || dot < under) return false;
  return all_digits(name.substr(0, under)) && all_digits(name.substr(under + 1, dot - under - 1)) &&
         accepted_extension(name.substr(dot + 1));
}

// Absolute and normalised, because is_own_cover_file compares it with a normalised absolute parent
// path and a different spelling of the same folder would not match.
std::filesystem::path cover_folder(const std::filesystem::path& data_dir) {
  return (std::filesystem::absolute(data_dir) / kCoverFolder).lexically_normal();
}

// The deck's recorded cover, or nothing (also when it cannot be read: the cover is then left alone).
std::optional<std::string> recorded_cover(db::Connection& conn, int64_t deck_id) {
  auto st = conn.cached("SELECT cover_image FROM decks WHERE id = ?1");
  if (!st.ok()) return std::nullopt;
  (*st)->bind(1, deck_id);
  std::optional<std::string> cover;
  auto walked = db::each_row(**st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(cover, row.read_opt_text(0));
    return ok();
  });
  return walked.ok() ? cover : std::nullopt;
}

void remove_own_cover(const std::filesystem::path& data_dir, const std::optional<std::string>& recorded,
                      std::string_view keep = {}) {
  if (!recorded || *recorded == keep || !is_own_cover_file(data_dir, *recorded)) return;
  std::error_code ec;
  // The error code is ignored on purpose of the flow: by now the database is already updated, so a
  // file that cannot be deleted is left behind and the command still succeeds.
  std::filesystem::remove(std::filesystem::path(*recorded), ec);
}

}  // namespace

bool is_own_cover_file(const std::filesystem::path& data_dir, std::string_view recorded) {
  if (recorded.empty()) return false;
  // Normalising first folds any ".." parts, so a path that starts in the cover folder but climbs
  // out of it fails the parent comparison below.
  const std::filesystem::path path = std::filesystem::path(recorded).lexically_normal();
  if (!path.is_absolute()) return false;
  return path.parent_path() == cover_folder(data_dir) && cover_file_name(path.filename().string());
}

Result<std::string> set_deck_cover(AppState& state, int64_t deck_id, const std::string& source_path,
                                   std::chrono::system_clock::time_point now) {
  const std::filesystem::path source(source_path);
  const std::string file_name = source.filename().string();
  const size_t dot = file_name.rfind('.');
  // A leading dot does not start an extension, so a file called ".png" has none and is refused,
  // while "photo.old.PNG" yields "png" after lowering.
  std::string ext = dot == std::string::npos || dot == 0 ? std::string() : file_name.substr(dot + 1);
  ext = lower_text(ext);
  if (ext.empty() || !valid_utf8(ext) || !accepted_extension(ext))
    return AppError::invalid_input("Choose a PNG, JPG, WEBP or GIF image.");
  std::error_code ec;
  TextReadFault fault = TextReadFault::open;
  // The cap is enforced while reading, and fault tells an oversized file apart; every other read
  // failure gets the message that the file could not be found.
  auto bytes = read_file_capped(source, kMaxCoverBytes, &fault);
  if (!bytes.ok()) {
    if (fault == TextReadFault::too_large)
      return AppError::invalid_input("That image is larger than " + std::to_string(kMaxCoverBytes >> 20) + " MB.");
    return AppError::invalid_input("That image file could not be found.");
  }
  if (!has_image_signature(*bytes)) return AppError::invalid_input("That file is not a PNG, JPG, WEBP or GIF image.");
  const std::filesystem::path folder = cover_folder(state.data_dir);
  std::filesystem::create_directories(folder, ec);
  if (ec) return AppError::message("could not create cover dir: " + ec.message());
  // A name no file has yet (two covers chosen within one millisecond take the next free stamp), so the
  // copy never replaces the recorded cover, which a failed update below must leave in place.
  std::filesystem::path target;
  for (int64_t stamp = unix_millis(now);; ++stamp) {
    target = folder / ("deck_" + std::to_string(deck_id) + "_" + std::to_string(stamp) + "." + ext);
    // symlink_status looks at the link itself, so a dangling link also counts as a taken name. If
    // the status cannot be read, the loop ends and the write below reports the problem.
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) break;
  }
  // Copied under a temporary name beside the target and renamed into place: never half an image.
  Status copied = write_file_replacing(target, *bytes);
  if (!copied.ok()) return AppError::message("could not copy image: " + copied.error().detail());
  const std::string stored = utf8_lossy(target.string());

  // Needed on each failure path from here on, since the copy is already on disk but no row refers
  // to it yet. Its own error is dropped so that the caller sees the one that mattered.
  auto forget_copy = [&] { std::filesystem::remove(target, ec); };
  auto db = state.db.lock();
  if (!db.ok()) {
    forget_copy();
    return std::move(db).error();
  }
  db::Connection& conn = **db;
  // Has to come before the UPDATE, which overwrites the only record of the old path.
  const std::optional<std::string> previous = recorded_cover(conn, deck_id);
  auto update = conn.cached("UPDATE decks SET cover_image = ?2, updated_at = ?3 WHERE id = ?1");
  Status written = update.ok() ? (*update)->execute(deck_id, stored, rfc3339_utc(now)) : Status(update.error());
  if (!written.ok()) {
    forget_copy();
    return std::move(written).error();
  }
  // An UPDATE that matches no row is not an SQL error, so the change count is what reveals an
  // unknown deck id. It must be read before another write on this connection.
  if (conn.changes() == 0) {
    forget_copy();
    return AppError::not_found("deck " + std::to_string(deck_id));
  }
  remove_own_cover(state.data_dir, previous, stored);
  return stored;
}

Status clear_deck_cover(AppState& state, int64_t deck_id, std::chrono::system_clock::time_point now) {
  TCG_ASSIGN(auto db, state.db.lock());
  db::Connection& conn = *db;
  // Read before the column is set to NULL; afterwards there would be no way to tell which file to
  // delete.
  const std::optional<std::string> previous = recorded_cover(conn, deck_id);
  TCG_ASSIGN(db::Statement * update, conn.cached("UPDATE decks SET cover_image = NULL, updated_at = ?2 WHERE id = ?1"));
  TCG_TRY(update->execute(deck_id, rfc3339_utc(now)));
  remove_own_cover(state.data_dir, previous);
  return ok();
}

}  // namespace tcg::decks
