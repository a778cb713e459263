/*
 * Runs posted tasks on threads that post starts on demand. The mutex guards the queue, the stop
 * flag and the idle count; tasks run outside it, so they may post more work.
 */
#include "shell/worker_pool.hpp"

namespace tcg::shell {

WorkerPool::WorkerPool(std::size_t threads) : max_threads_(threads) { threads_.reserve(threads); }

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(work));
    // A woken worker counts as idle until it retakes the lock, so the queue is compared with
    // idle_: two tasks queued and one idle worker start another thread.
    if (queue_.size() > idle_ && threads_.size() < max_threads_) threads_.emplace_back([this] { loop(); });
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id()) t.detach();  // shutdown asked from inside a task
    else t.join();
  }
  threads_.clear();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (stopping_) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

}  // namespace tcg::shell
