#pragma once
// The image cache command: the local path of a printing's image, downloaded on first use.
#include <string>

#include "dispatch/command_table.hpp"

namespace tcg {

// Asynchronous: holds `cache_dir` only to copy the folder and `db` only to read the image address,
// never both, and neither across the download. Empty id: InvalidInput; no address: NotFound
// "image url for {id}"; download failures: Network; file system: Io.
Result<std::string> cache_image(AppState& state, std::string scryfall_id, std::string size);

void register_images_commands(CommandTable& table);

}  // namespace tcg
