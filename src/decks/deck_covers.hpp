#pragma once
// A deck's cover picture: a copy of the chosen image in the data folder's "deck_covers" folder, named
// "deck_{id}_{unix ms}.{ext}", recorded in the deck's cover_image. A recorded path is only ever deleted
// when it is one of those copies: lexically inside the cover folder (no link is followed) with a name of
// that form, so a path that arrived from elsewhere (another device, a hand edit) is never touched.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/state.hpp"

namespace tcg::decks {

inline constexpr const char* kCoverFolder = "deck_covers";

// Whether `recorded` names a cover file this program wrote into `data_dir`'s cover folder.
bool is_own_cover_file(const std::filesystem::path& data_dir, std::string_view recorded);

// Largest cover image accepted.
inline constexpr uint64_t kMaxCoverBytes = 20ull << 20;

// Checks and copies the image without the database lock, then records it. The stored path text. The
// source must be a regular file of at most kMaxCoverBytes whose first bytes are a PNG, JPEG, GIF or
// WEBP signature (InvalidInput "That image is larger than 20 MB." / "That file is not a PNG, JPG, WEBP
// or GIF image." otherwise). A deck
// id that names no deck removes the copy again and fails with NotFound "deck {id}". The previous cover
// file is deleted only after the new one is recorded.
Result<std::string> set_deck_cover(AppState& state, int64_t deck_id, const std::string& source_path,
                                   std::chrono::system_clock::time_point now);
// Sets cover_image to NULL and stamps updated_at, then deletes the previous cover file.
Status clear_deck_cover(AppState& state, int64_t deck_id, std::chrono::system_clock::time_point now);

}  // namespace tcg::decks
