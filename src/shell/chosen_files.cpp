/*
 * Decides which paths a command may read or write, from dialog grants and the program's own
 * folders. grant() and allows() both pass paths through cleaned(), so two spellings of one path
 * meet in the granted set. The mutex covers that set alone; the folder checks, which go to the
 * disk, run after its release.
 */
#include "shell/chosen_files.hpp"

#include <filesystem>
#include <system_error>

namespace tcg::shell {

namespace fs = std::filesystem;

namespace {

// An absolute path with "." and doubled separators taken out; empty for anything else.
std::string cleaned(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  fs::path p(path);
  if (!p.is_absolute()) return {};
  return p.lexically_normal().string();
}

// Whether `path`, resolved after links, lies strictly below `folder` (resolved too).
bool below(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path file = fs::weakly_canonical(path, ec);
  if (ec) return false;
  // Compares whole components, so "/data2/x" does not pass as below "/data".
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;
    if (f == file.end() || *f != *r) return false;
  }
  // Nothing left over means the path is the folder itself, which does not count.
  return f != file.end();
}

}  // namespace

void ChosenFiles::grant(const Json& answer, FileUse use) {
  std::lock_guard lock(mutex_);
  auto add = [&](const Json& one) {
    if (!one.is_string()) return;
    if (std::string path = cleaned(one.get_ref<const std::string&>()); !path.empty())
      granted_.emplace(static_cast<int>(use), std::move(path));
  };
  if (answer.is_array()) {
    for (const Json& one : answer) add(one);
  } else {
    add(answer);
  }
}

bool ChosenFiles::allows(const std::string& path, FileUse use) const {
  const std::string key = cleaned(path);
  if (key.empty()) return false;
  {
    std::lock_guard lock(mutex_);
    if (granted_.count({static_cast<int>(use), key})) return true;
  }
  // The program's folders open for reading only; writing needs a grant.
  if (use != FileUse::read || !state_) return false;
  if (below(key, state_->data_dir)) return true;
  fs::path cache;
  {
    auto held = state_->cache_dir.lock();
    if (!held.ok()) return false;
    cache = **held;
  }
  return below(key, cache);
}

}  // namespace tcg::shell
