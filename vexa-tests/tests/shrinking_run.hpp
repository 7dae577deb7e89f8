// For tests of a check's failing case: a run that shrinks it, as the harness's
// runs do.
#pragma once

#include <chrono>

#include "vexa_testkit/case_run.hpp"

namespace vexa_trivial_test::testing {

/// A plain run but for the shrink budget, a second as in the harness's runs: a
/// failed case is searched for its smallest failing variant.
[[nodiscard]] inline vexa_testkit::CaseRun shrinking_run() {
  vexa_testkit::CaseRun run;
  run.settings.shrink_budget = std::chrono::seconds{1};
  return run;
}

}  // namespace vexa_trivial_test::testing
