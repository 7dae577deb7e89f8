// One baseline check over K times its cases, for counting what a soak of the
// check costs against the same loops unguarded:
//   vexa_baseline_checks_soak gelu 20
// Exits 0 when every comparison held.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "baseline_checks.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vexa_baseline_checks_soak gemm|gelu|binding SOAK\n", stderr);
    return 2;
  }
  const std::string_view check = argv[1];
  const std::string_view soak_text = argv[2];
  std::uint32_t soak = 0;
  const auto [end, error] =
      std::from_chars(soak_text.data(), soak_text.data() + soak_text.size(), soak);
  if (error != std::errc{} || end != soak_text.data() + soak_text.size() || soak == 0) {
    std::fputs("SOAK must be a whole number from 1\n", stderr);
    return 2;
  }
  vexa_baseline::CheckTally tally;
  if (check == "gemm") {
    tally = vexa_baseline::blas_gemm_matches_scalar_reference(soak);
  } else if (check == "gelu") {
    tally = vexa_baseline::gelu_reorder_preserves_logical_coordinates(soak);
  } else if (check == "binding") {
    tally = vexa_baseline::binding_values_follow_logical_slice_order(soak);
  } else {
    std::fputs("the check is gemm, gelu or binding\n", stderr);
    return 2;
  }
  return tally.all_matched() ? 0 : 1;
}
