#pragma once
// The guard of a blocking job's body: an exception from a library ends the job, not the process.
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"

namespace tcg {

// How the body of a blocking job ended: its own result, or the failure that stands for an abnormal end (an
// exception from a library), Message "{task} failed: {what}", which fails the command instead of the
// process. Callers tell the two apart by `ended_abnormally`, never by the text.
template <class R>
struct JobOutcome {
  R result;
  bool ended_abnormally = false;
};
template <class F>
auto run_job_outcome(std::string_view task, F&& body) -> JobOutcome<decltype(body())> {
  try {
    return {body()};
  } catch (const std::exception& e) {
    return {AppError::message(std::string(task) + " failed: " + e.what()), true};
  } catch (...) {
    return {AppError::message(std::string(task) + " failed: the job ended abnormally"), true};
  }
}
// Runs the body of a blocking job; the result of run_job_outcome.
template <class F>
auto run_guarded_job(std::string_view task, F&& body) -> decltype(body()) {
  return run_job_outcome(task, std::forward<F>(body)).result;
}

}  // namespace tcg
