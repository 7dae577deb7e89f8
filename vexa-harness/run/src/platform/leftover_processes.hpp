// Processes a check started and left running. The harness and its workers
// are child subreapers, so whatever a check leaves behind, even after setsid,
// ends up as their child, where it can be found and ended.
#pragma once

#include <sys/types.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vexa_harness {

/// Makes this process the one that adopts the orphans of its descendants.
void adopt_orphans();

/// Ends every child of this process except `keep` with SIGKILL, and reaps it;
/// those it adopts on the way too. One line for each, naming it, for the
/// check that left it: the run never waits on such a process.
[[nodiscard]] std::vector<std::string> end_leftover_processes(std::span<const pid_t> keep = {});

/// This process's children, as every one of its threads lists them in /proc;
/// none where /proc numbers processes otherwise (another PID namespace's).
[[nodiscard]] std::vector<pid_t> child_processes();

/// `end_leftover_processes` with the children listed by `list`: a seam where a
/// test holds the moment between a listing and its reap.
[[nodiscard]] std::vector<std::string> end_leftover_processes(
    std::span<const pid_t> keep, const std::function<std::vector<pid_t>()>& list);

/// Reaps the members of `group` after the harness sent it SIGKILL: they are
/// ending, and must not be taken for processes a check left running. Those
/// whose parents were in the group come to this process as their parents end.
void reap_killed_group(pid_t group);

}  // namespace vexa_harness
