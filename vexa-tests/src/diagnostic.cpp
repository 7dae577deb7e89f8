#include "vexa_trivial_test/diagnostic.hpp"

#include <cblas.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vexa_trivial_test::diagnostic {
namespace {

// The library is linked with 32-bit integer arguments and the classic CBLAS
// enumerator values; a 64-bit-integer build would misread every dimension.
static_assert(std::is_same_v<blasint, std::int32_t>);
static_assert(CblasRowMajor == 101 && CblasNoTrans == 111 && CblasTrans == 112);

// One operand as the library sees it: `shape` is [stored rows, stored row
// length], the rows `stride` elements apart.
struct StoredOperand {
  std::span<const float> values;
  std::array<std::uint32_t, 2> shape{};
  std::uint32_t stride = 0;
};

// What would make the library read outside `operand.values` or print its own
// complaint about the stride, if anything. BLAS asks for a stride of at least 1
// even when rows are empty. When the product is empty the library returns
// before reading either operand, so any length will do.
enum class OperandFault { None, Stride, Length };

constexpr OperandFault operand_fault(const StoredOperand& operand, bool product_is_empty) {
  const auto [stored_rows, row_length] = operand.shape;
  if (operand.stride < std::max(row_length, std::uint32_t{1})) return OperandFault::Stride;
  if (product_is_empty) return OperandFault::None;
  // Up to the last element of the last stored row. Every input is below 2^31,
  // so this stays below 2^62 and needs no overflow guard.
  const std::uint64_t required = (std::uint64_t{stored_rows} - 1) * operand.stride + row_length;
  if (operand.values.size() < required) return OperandFault::Length;
  return OperandFault::None;
}

// Out of line and cold, so the success path stays a few compares before the
// library call.
[[gnu::cold, gnu::noinline]] vexa_testkit::Result<void> refusal(std::string_view message) {
  return std::unexpected(vexa_testkit::Error(std::string(message)));
}

// The refusal of `operand` for `fault`, naming it "left" or "right".
[[gnu::cold, gnu::noinline]] vexa_testkit::Result<void> operand_refusal(OperandFault fault,
                                                                        Operand operand) {
  std::string_view side;
  switch (operand) {
    case Operand::Left: side = "left"; break;
    case Operand::Right: side = "right"; break;
  }
  switch (fault) {
    case OperandFault::None: break;
    case OperandFault::Stride:
      return refusal(
          fmt::format("host GEMM {} stride is smaller than its stored row length", side));
    case OperandFault::Length:
      return refusal(
          fmt::format("host GEMM {} operand is shorter than its dimensions require", side));
  }
  return {};
}

}  // namespace

vexa_testkit::Result<void> host_sgemm(std::span<const float> left, std::span<const float> right,
                                      std::span<float> output, std::uint32_t rows,
                                      std::uint32_t columns, std::uint32_t inner,
                                      std::uint32_t left_stride, std::uint32_t right_stride,
                                      bool transpose_left, bool transpose_right) {
  // In this order; the first value that does not fit ends the call. Each value
  // leaves its Result at once, so the success path keeps five plain integers.
  std::int32_t m = 0;
  std::int32_t n = 0;
  std::int32_t k = 0;
  std::int32_t lda = 0;
  std::int32_t ldb = 0;
  for (const auto& [value, converted] :
       {std::pair{rows, &m}, std::pair{columns, &n}, std::pair{inner, &k},
        std::pair{left_stride, &lda}, std::pair{right_stride, &ldb}}) {
    auto conversion = vexa_testkit::checked_conversion<std::int32_t>(value);
    if (!conversion) [[unlikely]] {
      return std::unexpected(std::move(conversion).error());
    }
    *converted = *conversion;
  }

  // Both factors are below 2^31, so the product fits.
  if (std::uint64_t{rows} * columns != output.size()) {
    return refusal("host GEMM output dimensions are inconsistent");
  }

  const bool product_is_empty = rows == 0 || columns == 0 || inner == 0;
  const std::tuple<Operand, std::span<const float>, std::uint32_t, bool> operands[] = {
      {Operand::Left, left, left_stride, transpose_left},
      {Operand::Right, right, right_stride, transpose_right},
  };
  for (const auto& [operand, values, stride, transpose] : operands) {
    const StoredOperand stored{
        .values = values,
        .shape = stored_shape(operand, rows, inner, columns, transpose),
        .stride = stride,
    };
    if (const OperandFault fault = operand_fault(stored, product_is_empty);
        fault != OperandFault::None) {
      return operand_refusal(fault, operand);
    }
  }

  // BLAS asks for ldc of at least 1 even when the output has no columns.
  cblas_sgemm(CblasRowMajor, transpose_left ? CblasTrans : CblasNoTrans,
              transpose_right ? CblasTrans : CblasNoTrans, m, n, k, 1.0f, left.data(), lda,
              right.data(), ldb, 0.0f, output.data(), std::max(n, std::int32_t{1}));
  return {};
}

}  // namespace vexa_trivial_test::diagnostic
