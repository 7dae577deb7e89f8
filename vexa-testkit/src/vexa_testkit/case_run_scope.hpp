// How a harness hands a check the settings of its seeded cases, and gets back
// what they did. The harness's side of seeded_cases.hpp: a check never opens a
// scope, so this header is not installed.
#pragma once

#include <optional>

#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_testkit {

/// While it lives, the seeded cases that run in this process follow `settings`,
/// and the last loop to run leaves what it did in `examined` (untouched when
/// no loop runs). Checks take no arguments, so this is how a harness reaches
/// the check it calls; a process runs one check at a time (a worker, or the
/// harness itself when it runs checks in-process). Scopes nest; `settings`
/// and `examined` must outlive the scope.
class CaseRunScope {
 public:
  CaseRunScope(const CaseSettings& settings, std::optional<CasesExamined>& examined);
  ~CaseRunScope();
  CaseRunScope(const CaseRunScope&) = delete;
  CaseRunScope& operator=(const CaseRunScope&) = delete;

 private:
  const CaseSettings* previous_settings_;
  std::optional<CasesExamined>* previous_examined_;
};

}  // namespace vexa_testkit
