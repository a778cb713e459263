#pragma once
// The page's side of the loopback face for bench programs: starts `tallowmere --serve --port 0` on a
// data folder, reads its address and token, and makes command calls as the page makes them (a small
// POST /ipc/invoke on a kept-alive connection). Any failure ends the program with its reason.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tcg::bench {

struct ServedProgram {
  pid_t pid = 0;
  int port = 0;
  std::string token;
};

// Starts `bin --serve --port 0` with TALLOWMERE_DATA_DIR=`data_dir` and waits (up to `wait_s`) for its
// "Serving on" line.
ServedProgram start_served(const std::string& bin, const std::filesystem::path& data_dir, int wait_s = 20);
// Ends the program and waits for it.
void stop_served(ServedProgram& program);
// The program built beside the bench programs: <build>/src/shell/tallowmere.
std::string default_program();

int connect_loopback(int port);
// The request text of one command call; `keep` keeps the connection open after the reply.
std::string invoke_request(const ServedProgram& program, const std::string& body, bool keep = true);
// Sends one request and reads its whole reply; returns the body. A reply other than 200 ends the program.
std::string round_trip(int fd, const std::string& request);

}  // namespace tcg::bench
