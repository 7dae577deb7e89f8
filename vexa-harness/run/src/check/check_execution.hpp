// Running one check in the calling process and recording how it ended.
#pragma once

#include <cstdint>

#include "check/output_files.hpp"
#include "reports/check_record.hpp"
#include "vexa_testkit/registration.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_harness {

/// Calls `registration`'s wrapper once, its seeded cases following `settings`,
/// and records how it ended: passed; failed on an assertion or fault (at its
/// source line), on a returned error (at the check's name), or on another
/// exception; with its time and its cases. `position` is the check's place in
/// the run. Its output goes wherever standard output and error point, and
/// stays out of the record. A crash, exit or hang is beyond it: the supervisor
/// sees those from outside.
[[nodiscard]] CheckRecord run_check(const vexa_testkit::Registration& registration,
                                    std::uint32_t position,
                                    const vexa_testkit::CaseSettings& settings);

/// `run_check` with the check's standard output and error going to `files`
/// for the time it runs, and recorded with it: a run in this process.
[[nodiscard]] CheckRecord execute_check(const vexa_testkit::Registration& registration,
                                        std::uint32_t position,
                                        const vexa_testkit::CaseSettings& settings,
                                        const OutputFiles& files);

}  // namespace vexa_harness
