// The baselines do their checks' work: each makes as many comparisons as the
// check it stands for makes in a run of vexa-tests, so a change to a check's
// seed, case count, draws or walk that the baselines do not follow fails here
// instead of skewing the timings.
#include <catch2/catch.hpp>

#include <cstdint>

#include "baseline_checks.hpp"
#include "binding_check.hpp"
#include "blas_gemm_check.hpp"
#include "gelu_reorder_check.hpp"
#include "vexa_testkit/case_run.hpp"

namespace {

namespace binding = vexa_trivial_test::tests::detail;
namespace gemm = vexa_trivial_test::diagnostic::tests::detail;
namespace gelu = vexa_trivial_test::diagnostic::tests::detail;

template <typename Case>
using CasesRun = vexa_testkit::Result<void> (*)(vexa_testkit::CaseRun&,
                                                const vexa_testkit::CaseWalk<Case>&);

// The comparisons a check's own walk makes over its cases in a plain run; 0
// when the check does not pass.
template <typename Case, CasesRun<Case> run_cases>
std::uint64_t check_comparisons() {
  std::uint64_t compared = 0;
  const auto counted = [&](const Case& drawn) {
    return walk_case(drawn, [&](const auto&) { ++compared; });
  };
  vexa_testkit::CaseRun run;
  if (!run_cases(run, counted)) return 0;
  return compared;
}

}  // namespace

TEST_CASE("each baseline compares what its check compares, and every comparison holds",
          "[baseline]") {
  struct Case {
    const char* check;
    vexa_baseline::CheckTally (*baseline)();
    std::uint64_t (*check_comparisons)();
  };
  const Case cases[] = {
      {"blas_gemm", &vexa_baseline::blas_gemm_matches_scalar_reference,
       &check_comparisons<gemm::GemmCase, &gemm::run_gemm_cases>},
      {"gelu_reorder", &vexa_baseline::gelu_reorder_preserves_logical_coordinates,
       &check_comparisons<gelu::GeluCase, &gelu::run_gelu_cases>},
      {"binding_values", &vexa_baseline::binding_values_follow_logical_slice_order,
       &check_comparisons<binding::BindingCase, &binding::run_binding_cases>},
  };
  for (const Case& c : cases) {
    CAPTURE(c.check);
    const vexa_baseline::CheckTally tally = c.baseline();
    CHECK(tally.compared == c.check_comparisons());
    CHECK(tally.all_matched());
  }
}
