// The test relay as a program, for tests that run outside this process (the interface's end-to-end
// tests): prints its port on the first line of standard output, then serves until standard input closes
// or the process is terminated.
//
//   test_relay [--port N] [--token T] [--mode normal|never-answer|close-after-first|error|frames-before]
//              [--error-message TEXT]
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "relay/test_relay.hpp"

int main(int argc, char** argv) {
  using tcg::test::TestRelay;
  uint16_t port = 0;
  std::string token, error = "room not found";
  TestRelay::Mode mode = TestRelay::Mode::Normal;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--port") port = static_cast<uint16_t>(std::stoi(value));
    else if (key == "--token") token = value;
    else if (key == "--error-message") error = value;
    else if (key == "--mode") {
      if (value == "never-answer") mode = TestRelay::Mode::NeverAnswer;
      else if (value == "close-after-first") mode = TestRelay::Mode::CloseAfterFirstFrame;
      else if (value == "error") mode = TestRelay::Mode::AnswerError;
      else if (value == "frames-before") mode = TestRelay::Mode::FramesBeforeAnswer;
      else if (value != "normal") {
        std::cerr << "unknown mode " << value << "\n";
        return 2;
      }
    } else {
      std::cerr << "unknown option " << key << "\n";
      return 2;
    }
  }
  // Blocked before any thread starts, so every thread inherits it and sigwait below receives it.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  TestRelay relay(port, token);
  relay.set_mode(mode, error);
  std::cout << relay.port() << std::endl;
  // Standard input closing ends the relay as a signal does.
  std::thread([] {
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    ::kill(::getpid(), SIGTERM);
  }).detach();
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
