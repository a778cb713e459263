#pragma once
// A fresh temporary folder, removed with everything in it when the object goes.
#include <filesystem>
#include <string>

namespace tcg::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  // The moved-from object owns nothing and removes nothing.
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace tcg::test
