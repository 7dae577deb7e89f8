// Uses each installed library once through its public headers; exits non-zero
// on a wrong answer, naming what went wrong.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "vexa_codegen/storage.hpp"
#include "vexa_package/binding.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_testkit/random.hpp"
#include "vexa_trivial_test/checks.hpp"
#include "vexa_trivial_test/diagnostic.hpp"

namespace {

int failures = 0;

void expect(bool holds, const char* what) {
  if (holds) return;
  std::cerr << "wrong: " << what << '\n';
  ++failures;
}

}  // namespace

int main() {
  using vexa_codegen::mid::AmpOrder;
  using vexa_codegen::mid::Precision;
  using vexa_codegen::storage::amp_matrix_coordinates;
  using vexa_codegen::storage::Coordinates;
  using vexa_codegen::storage::StorageError;

  // Header-only mapping, then the library's out-of-line message (and its fmt).
  expect(amp_matrix_coordinates(AmpOrder::Left, Precision::F16{}, 2, 32, 16) == Coordinates{1, 0},
         "Left F16 2x32 position 16 maps to (1, 0)");
  const auto refused = amp_matrix_coordinates(AmpOrder::Output, Precision::F32{}, 4, 8, 0);
  expect(!refused && message(refused.error()) ==
                         "AMP Output storage dimensions are incompatible with its block shape",
         "Output F32 4x8 is refused with the AmpBlock message");

  const vexa_package::Binding binding{
      .name = "weights", .dtype = "f16", .shape = {2, 32}, .slices = {{.tile = 3, .size = 128}}};
  expect(binding.slices.size() == 1 && binding.slices.front().tile == 3,
         "a binding keeps its slice");

  const vexa_testkit::Error error(StorageError{StorageError::Overflow{}});
  expect(error.message() == "tensor storage size overflowed",
         "a storage error's message becomes the general error's");

  vexa_testkit::Random random(1);
  expect(random.uniform_u32(5, 6) == 5, "a one-value range draws its value");

  // The routines library links OpenBLAS privately; the package must bring it.
  const std::vector<float> left{1, 2, 3, 4, 5, 6};
  const std::vector<float> right{7, 8, 9, 10, 11, 12};
  std::vector<float> output(4);
  const auto product =
      vexa_trivial_test::diagnostic::host_sgemm(left, right, output, 2, 2, 3, 3, 2, false, false);
  expect(product.has_value() && output == std::vector<float>{58, 64, 139, 154},
         "host_sgemm multiplies 2x3 by 3x2 through OpenBLAS");

  // The checks, called as any caller calls them: without arguments, each
  // walking its default cases; then each registration's wrapper the same way.
  namespace checks = vexa_trivial_test;
  expect(checks::diagnostic::tests::randomized_blas_gemm_matches_scalar_reference().has_value(),
         "the GEMM check passes");
  expect(checks::diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates()
             .has_value(),
         "the GELU reorder check passes");
  expect(checks::tests::randomized_binding_values_follow_logical_slice_order().has_value(),
         "the binding check passes");
  // The table holds the three checks called above, and whatever else it registers.
  for (const char* name :
       {"diagnostic::tests::randomized_blas_gemm_matches_scalar_reference",
        "diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates",
        "tests::randomized_binding_values_follow_logical_slice_order"}) {
    expect(std::ranges::any_of(checks::registrations(),
                               [&](const vexa_testkit::Registration* registration) {
                                 return registration->name == name;
                               }),
           name);
  }
  for (const vexa_testkit::Registration* registration : checks::registrations()) {
    expect(registration->wrapper().has_value(), "a registration's wrapper reports success");
  }

  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
