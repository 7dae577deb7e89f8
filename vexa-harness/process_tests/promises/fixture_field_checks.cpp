// A fixture with a registration for each field a unit-test harness honours:
// skipped (with its message), expected to fail, build-only, expected not to
// build, and a kind other than a unit test. A check that must never be called
// fails if it is.
#include <array>
#include <cstddef>

#include "vexa_harness/harness.hpp"
#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/registration.hpp"

namespace fixture {

using vexa_testkit::Error;
using vexa_testkit::Registration;
using vexa_testkit::Result;

Result<void> passes() { return {}; }

// Fails through its returned value, where the next check fails through an assertion, so an
// expected failure is covered both ways.
Result<void> returns_an_error() { return std::unexpected(Error("binding has no slices")); }

Result<void> fails_an_assertion() {
  vexa_testkit::assert_that(false, "false");
  return {};
}

// Stands behind the build-only, doc-test and not-to-build entries, so a harness that calls one of
// them gets an error that says so.
Result<void> must_not_be_called() { return std::unexpected(Error("a check that never runs ran")); }

constexpr const char* file = "vexa-harness/process_tests/promises/fixture_field_checks.cpp";

// The check is a template argument because check_wrapper needs it at compile time. Every entry
// shares the placeholder position 1, 1.
template <auto check>
constexpr Registration unit(const char* name) {
  return vexa_testkit::unit_test(name, {file, 1, 1}, &vexa_testkit::check_wrapper<check>);
}

// Changes only the expected outcome of a plain registration. Used with passes as well, it gives a
// check that ends well although a failure is expected.
template <auto check>
constexpr Registration expected_to_fail(const char* name) {
  Registration registration = unit<check>(name);
  registration.expected = vexa_testkit::ExpectedOutcome::Failure;
  return registration;
}

// Lambdas called on the spot set single fields while the array is still being built as a constant.
constexpr Registration registrations[] = {
    [] {
      Registration check = unit<&must_not_be_called>("fields::build_only");
      check.build_only = true;
      return check;
    }(),
    [] {
      Registration check = unit<&must_not_be_called>("fields::doc_test");
      check.kind = vexa_testkit::CheckKind::DocTest;
      return check;
    }(),
    expected_to_fail<&fails_an_assertion>("fields::expected_failure_asserts"),
    expected_to_fail<&passes>("fields::expected_failure_passes"),
    expected_to_fail<&returns_an_error>("fields::expected_failure_returns_an_error"),
    [] {
      Registration check = unit<&must_not_be_called>("fields::expected_not_to_build");
      check.expected_build_failure = true;
      return check;
    }(),
    unit<&passes>("fields::plain"),
    [] {
      // Uses passes, so calling this one would not in itself produce an error.
      Registration check = unit<&passes>("fields::skipped");
      check.skip = true;
      check.skip_message = "waits for the new tile layout";
      return check;
    }(),
};

// Sized from the array above, so a new registration joins the table without a change here.
constexpr auto table = [] {
  std::array<const Registration*, std::size(registrations)> pointers{};
  for (std::size_t at = 0; at < pointers.size(); ++at) pointers[at] = &registrations[at];
  return pointers;
}();
// A registration added out of name order stops the build.
static_assert(vexa_testkit::sorted_by_name(table));

}  // namespace fixture

int main(int argc, char** argv) { return vexa_harness::run_harness(fixture::table, argc, argv); }
