#pragma once
// The files the page may hand to a command: those the user chose in a dialog of this run (an open
// dialog grants reading the file, a save dialog writing it, a folder dialog keeping files in the
// folder), and for reading the files inside the program's own folders (the data folder and the image
// cache), resolved after links. Exactly the chosen path is granted, after lexical clean-up ("a/./b",
// "a//b"); nothing beside or below it. Grants last for the run. Thread-safe.
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "base/json.hpp"
#include "core/state.hpp"
#include "dispatch/command_table.hpp"

namespace tcg::shell {

class ChosenFiles final : public FileScope {
 public:
  explicit ChosenFiles(AppState* state) : state_(state) {}

  // Records a dialog's answer: a path, a list of paths, or null (nothing chosen).
  void grant(const Json& answer, FileUse use);
  bool allows(const std::string& path, FileUse use) const override;

 private:
  AppState* state_;
  mutable std::mutex mutex_;
  std::set<std::pair<int, std::string>> granted_;  // (use, cleaned path)
};

}  // namespace tcg::shell
