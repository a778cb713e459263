#pragma once
// How the deck commands put copied files in place: always under a temporary name in the target folder, renamed
// over the target once complete, so a failure never leaves a half-written file under the real name.
#include <filesystem>
#include <string>

namespace tcg::decks {

// Copies `source` to `target`, replacing it. A failure gives the system's text in `error`.
bool copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& target, std::string& error);

}  // namespace tcg::decks
