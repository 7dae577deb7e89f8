// A run in the harness's own process has no worker to die in its place: a
// check that calls exit or quick_exit would end the run with the status it
// chose, 0 included, and no report.
#pragma once

#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace vexa_harness {

/// Made before the check's output is captured, while standard error is still
/// the harness's. While it lives, `exit` or `quick_exit` called from the check
/// named `check` end the process with 101 after one line on standard error that names the
/// check. `_exit`, a signal or a hang are beyond it: nothing runs in the
/// process then.
class InProcessExitGuard {
 public:
  explicit InProcessExitGuard(std::string_view check);
  ~InProcessExitGuard();
  InProcessExitGuard(const InProcessExitGuard&) = delete;
  InProcessExitGuard& operator=(const InProcessExitGuard&) = delete;

 private:
  std::string line_;
  UniqueFd error_;
};

}  // namespace vexa_harness
