// Who stopped a stopped process: the process itself (a check that raised
// SIGSTOP or SIGTSTP), or someone outside it (a `kill -STOP` from a shell, a
// debugger, a job-control signal to its group).
#pragma once

#include <sys/types.h>

namespace vexa_harness {

/// True when a thread of the stopped process `pid` is inside a call that
/// sends a signal (kill, tkill, tgkill and their kin): it stopped itself. A
/// stop that came from outside finds every thread elsewhere. Where the kernel
/// does not say (no /proc, no permission), the stop counts as the process's own.
[[nodiscard]] bool stopped_itself(pid_t pid);

}  // namespace vexa_harness
