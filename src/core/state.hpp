#pragma once
// The shared application state that start-up registers and every command receives.
#include <filesystem>

#include "base/clock.hpp"
#include "db/sqlite.hpp"
#include "base/guarded.hpp"

namespace tcg {

struct AppState {
  // Fixed for the run; read without a lock.
  std::filesystem::path data_dir;
  // Where commands take "now" from (the added_at and created_at of records, the jobs' clock): the system
  // clock in the program, a fixed time in tests.
  Clock clock = system_clock();
  // The one connection of synchronous commands; held for a command's whole run.
  Guarded<db::Connection> db;
  // The image cache folder; the user may move it while the program runs. Never held together with db.
  Guarded<std::filesystem::path> cache_dir;

  std::filesystem::path db_path() const { return data_dir / "tallowmere.db"; }
};

}  // namespace tcg
