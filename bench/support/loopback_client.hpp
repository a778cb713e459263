#pragma once
// The loopback face as the page uses it, for the bench programs: the program started with
// `--serve --port 0` on a data folder, and command calls over one kept-alive connection. Any failure
// ends the bench with a message (these are measurements, not tests).
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tcg::bench {

struct ServedProgram {
  pid_t pid = 0;
  int port = 0;
  std::string token;
};

// The program beside the bench programs' folder (build/src/shell/tallowmere), or `given` when not empty.
std::string program_path(const std::string& given = "");

// Starts `bin --serve --port 0` with TALLOWMERE_DATA_DIR=`data_dir` and reads its "Serving on" line.
ServedProgram start_served(const std::string& bin, const std::filesystem::path& data_dir);
// Ends the program (SIGTERM) and waits for it.
void stop_served(ServedProgram& program);

// A connection to 127.0.0.1:`port`.
int connect_loopback(int port);
// The POST /ipc/invoke request of `body` ({"cmd":…,"args":…}); `keep_alive` false asks to close after.
std::string invoke_request(const ServedProgram& program, const std::string& body, bool keep_alive = true);
// Sends `request` on `fd` and reads its whole reply; returns the body. A reply other than 200 ends the bench.
std::string round_trip(int fd, const std::string& request);

}  // namespace tcg::bench
