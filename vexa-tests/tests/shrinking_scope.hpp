// For tests of a check's failing case: runs on this thread shrink it, as the
// harness's runs do.
#pragma once

#include <chrono>
#include <optional>

#include "vexa_testkit/case_run_scope.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_trivial_test::testing {

/// While it lives, the seeded cases run in this process look for the smallest
/// failing variant of a failed case, within the harness's budget of a second.
class ShrinkingScope {
 public:
  ShrinkingScope() = default;

 private:
  // Plain settings but for the budget, whatever else the settings come to hold.
  static vexa_testkit::CaseSettings shrinking() {
    vexa_testkit::CaseSettings settings;
    settings.shrink_budget = std::chrono::seconds{1};
    return settings;
  }

  vexa_testkit::CaseSettings settings_ = shrinking();
  std::optional<vexa_testkit::CasesExamined> examined_;
  vexa_testkit::CaseRunScope scope_{settings_, examined_};
};

}  // namespace vexa_trivial_test::testing
