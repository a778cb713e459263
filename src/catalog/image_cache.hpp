#pragma once
// The card-image cache: one file per printing and size under the image cache folder, downloaded once
// from the printing's stored image address and served from disk afterwards.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// The file name of a printing's image: letters, digits and "-" kept, every other byte written as
// "%XX", then ".jpg". Injective, and never a path separator, "." or ".." component, so no id reaches
// outside its size folder.
std::string image_file_name(std::string_view printing_id);

// Whether `printing_id` can name a printing of the catalogue: not empty, and without a path separator,
// a ".." or a control character. Ids come from other players' boards too; one that could read as a path
// is refused before any file or database access.
bool is_catalogue_printing_id(std::string_view printing_id);

// "small" selects the small image; any other size the normal one.
struct ImageSize {
  const char* folder;
  const char* column;
};
ImageSize image_size_for(std::string_view size);

// The printing's stored image address of that size: nothing when there is no such printing or it holds
// no address of that size. A failing database is a Database error, never "nothing".
Result<std::optional<std::string>> stored_image_url(db::Connection& conn, std::string_view printing_id,
                                                    const ImageSize& size);

// Bounds of one image download.
struct ImageFetchLimits {
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds total_timeout{60000};
  uint64_t max_bytes = 16ull << 20;
};

// Downloads `url` into `target`: through a temporary file in the same folder renamed into place, so a
// failed or cut download never leaves a file that later counts as cached. Only http/https (also for
// redirects), bounded connect and overall time, a body size cap, and only a 2xx answer is stored.
// Network errors for the transfer and the status, Io for the file system.
Status download_image(const std::string& url, const std::filesystem::path& target, const ImageFetchLimits& limits = {});

}  // namespace tcg
