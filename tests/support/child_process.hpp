#pragma once
// Runs a program as a child process the way a user's shell would, for tests of the program's faces.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tcg::test {

struct ChildResult {
  int exit_code = -1;  // -1 when the child did not exit normally (a signal)
  std::string out;     // everything it wrote to stdout
  std::string err;     // everything it wrote to stderr
};

// Starts `program` with `args` (argv[1]...), the test's environment with `env` laid over it, stdin
// empty, and waits for it to end while collecting both output streams. Throws when it cannot start.
ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {});

// A program left running as a child with its loopback face (`--serve --port 0 ...` in `args`), for
// tests that talk to it over HTTP. The constructor waits for its "Serving on" line (throws when none
// comes); the destructor ends the program (SIGTERM) and reaps it. Its stderr is dropped.
class ServingChild {
 public:
  ServingChild(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {});
  ~ServingChild();
  ServingChild(const ServingChild&) = delete;
  ServingChild& operator=(const ServingChild&) = delete;

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  // Sends `signal` and waits for the program to end: its exit code, or -1 when the signal ended it
  // (or it had ended before).
  int stop(int signal);

 private:
  int pid_ = -1;
  int port_ = 0;
  std::string token_;
};

// The lines of a text, without their line ends; a final line end adds no empty line.
std::vector<std::string> text_lines(const std::string& text);

}  // namespace tcg::test
