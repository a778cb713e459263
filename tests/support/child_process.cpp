/*
 * Starts programs with posix_spawn and reads what they print through pipes. run_child and
 * ServingChild both build a Launch for the argument and environment vectors, redirect the child's
 * standard streams with file actions, and close their own write ends right after the spawn, so
 * that end of file can arrive. run_child reads both streams to their end and then reaps the child.
 * ServingChild reads only until the line with port and token, then leaves the process running
 * until stop() or the destructor ends it.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tcg::test {

namespace {

// Takes an error number, not -1: the posix_spawn functions return the error itself, so only the
// pipe2 callers pass errno.
void check(int rc, const char* what) {
  if (rc != 0) throw std::runtime_error(std::string("run_child: ") + what + ": " + std::strerror(rc));
}

// The argument and environment vectors of a child; the texts live as long as the object.
struct Launch {
  std::vector<std::string> argv_text, env_text;
  // These point into the strings above. Each text vector must be complete before its pointers are
  // taken, because a later push_back may move the strings.
  std::vector<char*> argv, envp;

  Launch(const std::filesystem::path& program, const std::vector<std::string>& args,
         const std::map<std::string, std::string>& env) {
    // Keyed by name, so an override replaces the inherited value instead of adding a second entry:
    // HOME=/a with {HOME: /b} gives only HOME=/b.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      auto eq = entry.find('=');
      // Splits at the first '=', so "A=b=c" is A with the value "b=c".
      if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) merged[k] = v;
    for (const auto& [k, v] : merged) env_text.push_back(k + "=" + v);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    argv_text.push_back(program.string());
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
  }
  const char* path() const { return argv_text.front().c_str(); }
};

}  // namespace

ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env) {
  Launch launch(program, args, env);
  const std::string path = launch.path();

  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipe ends out of the child; the copies dup2 makes on 1 and 2 lose the
  // flag and stay open there.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) check(errno, "pipe");
  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "file actions");
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, launch.argv.data(), launch.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, read would never return 0 and the loop below would not
  // finish.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    check(rc, path.c_str());
  }

  // Both streams are drained together so that a child filling one pipe never blocks on it.
  ChildResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_streams = 2;
  char buffer[65536];
  while (open_streams > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up also sets revents; read then hands out the bytes still in the pipe before it
      // returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll ignores negative descriptors, and the clean-up after the loop skips them, so none
        // is closed twice.
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  for (const auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // exit(3) gives 3; a child ended by a signal gives -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ServingChild::ServingChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env) {
  Launch launch(program, args, env);
  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) check(errno, "pipe");
  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "file actions");
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // No pipe for stderr, since nobody would drain it while the program keeps running.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawn(&pid_, launch.path(), &actions, nullptr, launch.argv.data(), launch.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    check(rc, launch.path());
  }
  // The closing \n is part of the pattern: if a read ends after "token=ab" and the next brings
  // "cd\n", the match waits and the token is "abcd", not "ab".
  const std::regex line(R"(Serving on http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)\n)");
  std::string out;
  std::smatch m;
  char buffer[4096];
  while (!std::regex_search(out, m, line)) {
    pollfd fd{out_pipe[0], POLLIN, 0};
    // The 60 seconds start again with each chunk. A timeout, a poll error and the end of the
    // stream all give n <= 0 and end in the throw.
    ssize_t n = poll(&fd, 1, 60000) > 0 ? read(out_pipe[0], buffer, sizeof buffer) : 0;
    if (n <= 0) {
      close(out_pipe[0]);
      throw std::runtime_error("ServingChild: no \"Serving on\" line from " + program.string() + ": " + out);
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  close(out_pipe[0]);
  port_ = std::stoi(m[1]);
  token_ = m[2];
}

ServingChild::~ServingChild() { stop(SIGTERM); }

int ServingChild::stop(int signal) {
  // Makes a second stop harmless, such as the destructor's after an explicit call. It also keeps
  // -1 away from kill, which would signal every process the user may signal.
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "a\n\nb\n" gives "a", "" and "b"; an empty text gives no lines.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace tcg::test
