#pragma once
// How the deck commands put files in place: always under a temporary name in the target folder, renamed
// over the target once complete, so a failure never leaves a half-written file under the real name.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace tcg::decks {

// Writes `bytes` to `target`, replacing it. Refuses to write over `protected_file` (the live database).
// A failure is Io with the system's text; the target is left as it was.
Status write_file_replacing(const std::filesystem::path& target, std::string_view bytes,
                            const std::filesystem::path& protected_file);
// Copies `source` to `target`, replacing it. A failure gives the system's text in `error`.
bool copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& target, std::string& error);

}  // namespace tcg::decks
