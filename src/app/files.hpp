#pragma once
// The program's own folders (the image cache and the bulk downloads) and the two file helpers of the
// import screens: saving bytes the page made and reading a text file the user picked.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/state.hpp"

namespace tcg {

// The folder the program makes for its image cache inside the folder the user picks, and its default
// image cache folder in the data folder.
inline constexpr const char* kImageCacheFolderName = "tallowmere-image-cache";
inline constexpr const char* kDefaultCacheFolderName = "image_cache";

// Whether `folder` is an image cache folder the program made: the default one in `data_dir`, or a
// kImageCacheFolderName folder. Any other folder is the user's own (an older version took the picked
// folder itself as the cache).
bool is_program_cache_folder(const std::filesystem::path& data_dir, const std::filesystem::path& folder);

// The image cache folder to use at start-up for the stored setting `stored` (nothing: none stored):
// a program-made folder is kept; the user's own folder is replaced by the kImageCacheFolderName folder
// inside it, or, when that cannot be made, by the default folder. Creates the folder it returns and,
// when it differs from `stored`, the caller stores it. Io when even the default cannot be made.
Result<std::filesystem::path> startup_cache_folder(const std::filesystem::path& data_dir,
                                                   const std::optional<std::string>& stored);

// Removes what the program downloaded: the card images in the cache folder's "small" and "normal"
// folders (which are removed) when the cache folder is one the program made (the default one, or a
// kImageCacheFolderName folder), and the bulk download folder. A cache folder of another name (the
// user's own folder, taken as it was by an older version) is left alone, and other files of the cache
// folder stay. Returns the number of files removed.
Result<uint64_t> clear_cached_downloads(AppState& state);

// Makes the folder kImageCacheFolderName inside `picked` (both created when needed) the image cache
// folder, now and (setting cache_dir) at the next start. A path that cannot be made a folder changes
// nothing and fails with Io.
Status move_image_cache(AppState& state, const std::filesystem::path& picked);

// Writes the bytes as the whole file at `path` (write_user_file: never the live database, never half a
// file). Io when the file cannot be written.
Status save_binary_file(const AppState& state, const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The whole content of a regular UTF-8 text file of at most 8 MiB, byte for byte (read_text_file). InvalidInput "could
// not read that file: …", "that file is too large to import" or "could not read that file as text: …".
Result<std::string> read_text_file_content(const std::filesystem::path& path);

}  // namespace tcg
