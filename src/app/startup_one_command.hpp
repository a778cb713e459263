#pragma once
// Start-up of a process that answers one call (a command run from the command line).
#include "app/startup.hpp"

namespace tcg {

// setup_app() with the database connection keeping SQLite's small default page cache instead of one
// that holds the catalogue's hot pages: such a process reads each page about once, and in a new process
// every page a large cache holds is fresh memory, which costs more than the read.
Result<Core> setup_app_for_one_command();

}  // namespace tcg
