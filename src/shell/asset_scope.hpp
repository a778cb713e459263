#pragma once
// The asset protocol's scope: the page may show local files only from the image cache's own size
// folders ("small" and "normal" in the current image cache folder) and the data folder's
// "deck_covers" folder. Paths are resolved (symbolic links, "..") before the
// check, so a link or a relative step out of those folders is refused.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/state.hpp"

namespace tcg::shell {

// The canonical path of an existing regular file inside one of the allowed folders, or nullopt.
// Locks the cache folder only for the read of its path.
std::optional<std::filesystem::path> resolve_asset_path(AppState& state, const std::string& requested);

// Largest file the asset route serves: above any cached image (16 MiB) or cover (20 MiB).
inline constexpr uint64_t kMaxAssetBytes = 64ull << 20;

// Reads a whole regular file of at most kMaxAssetBytes (read_file_capped). nullopt on any failure.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace tcg::shell
