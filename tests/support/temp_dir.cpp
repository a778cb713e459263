/*
 * Creates a uniquely named folder and deletes it on destruction; an empty path means there is
 * nothing to delete.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace tcg::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "tallowmere-test-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = templ;
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir::~TempDir() {
  if (path_.empty()) return;
  // With an error code, a failed removal does not throw from the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace tcg::test
