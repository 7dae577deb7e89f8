// Naming the case a randomized check was on when it failed.
#pragma once

#include <concepts>
#include <string>
#include <type_traits>

#include "vexa_testkit/error.hpp"
#include "vexa_testkit/fault.hpp"

namespace vexa_testkit {

/// Runs one case of a check. When the case stops on a `Fault` or returns an
/// error, the line that `describe()` gives, such as "case 17: rows 3,
/// columns 48", travels with the failure to the report, so an engineer sees
/// which case failed without a debugger. `describe` runs only on failure, so
/// naming a case costs nothing while it passes.
template <typename Describe, typename Body>
  requires std::convertible_to<std::invoke_result_t<Describe&>, std::string> &&
           std::same_as<std::invoke_result_t<Body&>, Result<void>>
[[nodiscard]] Result<void> run_case(Describe describe, Body body) {
  Result<void> result;
  try {
    result = body();
  } catch (Fault& fault) {
    fault.add_context(describe());
    throw;
  }
  if (!result) result.error().add_context(describe());
  return result;
}

}  // namespace vexa_testkit
