#pragma once
// Up to a fixed number of threads that run posted work in arrival order. A thread starts when work
// arrives and every started one is busy, so a process that posts nothing (a command run from the
// command line) starts none. Joined by shutdown() (or the destructor): work already running finishes,
// work not yet started is dropped.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tcg::shell {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False once shutdown has begun: the work is dropped.
  bool post(std::function<void()> work);
  void shutdown();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::size_t max_threads_;
  std::size_t idle_ = 0;  // started threads waiting for work
  std::vector<std::thread> threads_;
};

}  // namespace tcg::shell
