// A report format of the program's own, made the way a new one is: its
// function in a file of its own, and its row in the reporter table that the
// program's entry builds.
#pragma once

#include <string>

#include "reports/finished_run.hpp"

namespace vexa_extension {

/// The name of every check that passed, one per line, in run order.
[[nodiscard]] std::string names_report(const vexa_harness::FinishedRun& run);

}  // namespace vexa_extension
