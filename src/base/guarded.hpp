#pragma once
// A value behind a mutex that is poisoned when an operation ends abnormally (an exception escapes)
// while holding it. A poisoned lock stays poisoned for the run: lock() then gives AppError::locked().
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "base/result.hpp"

namespace tcg {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Lock&& o) noexcept : owner_(o.owner_), lock_(std::move(o.lock_)), exceptions_(o.exceptions_) {
      o.owner_ = nullptr;
    }
    ~Lock() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    // Marks the value unusable for the rest of the run.
    void poison() { owner_->poisoned_ = true; }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner) : owner_(owner), lock_(owner->mutex_), exceptions_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  Result<Lock> lock() {
    Lock l(this);
    if (poisoned_) return AppError::locked();
    return l;
  }
  bool poisoned() const { return poisoned_; }

 private:
  std::mutex mutex_;
  T value_{};
  std::atomic<bool> poisoned_{false};
};

}  // namespace tcg
