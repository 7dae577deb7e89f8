#include <catch2/catch.hpp>

#include <cblas.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexa_testkit/fault.hpp"
#include "vexa_trivial_test/diagnostic.hpp"

namespace {

using vexa_trivial_test::diagnostic::host_sgemm;
using vexa_trivial_test::diagnostic::matrix_index;
using vexa_trivial_test::diagnostic::Operand;
using vexa_trivial_test::diagnostic::product;
using vexa_trivial_test::diagnostic::stored_shape;

constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
constexpr std::uint32_t largest_int32 = 2147483647;
constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

// Points standard output and standard error at `file` until destroyed, also
// when a fault unwinds through the captured call.
class Redirection {
 public:
  explicit Redirection(std::FILE* file)
      : saved_output_(dup(STDOUT_FILENO)), saved_error_(dup(STDERR_FILENO)) {
    dup2(fileno(file), STDOUT_FILENO);
    dup2(fileno(file), STDERR_FILENO);
  }
  Redirection(const Redirection&) = delete;
  Redirection& operator=(const Redirection&) = delete;
  ~Redirection() {
    std::fflush(nullptr);
    dup2(saved_output_, STDOUT_FILENO);
    dup2(saved_error_, STDERR_FILENO);
    close(saved_output_);
    close(saved_error_);
  }

 private:
  int saved_output_;
  int saved_error_;
};

// Everything `action` writes to the process's standard output and standard
// error, read back from a temporary file that stands in for both.
template <typename Action>
std::string captured_output(Action action) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> capture(std::tmpfile(), &std::fclose);
  REQUIRE(capture != nullptr);
  {
    const Redirection redirection(capture.get());
    action();
  }
  REQUIRE(std::fseek(capture.get(), 0, SEEK_SET) == 0);
  std::string text;
  for (int c = std::fgetc(capture.get()); c != EOF; c = std::fgetc(capture.get())) {
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// The output stride of the latest call to the library; -1 before any.
std::int32_t last_output_stride = -1;

}  // namespace

// This program's cblas_sgemm comes before the library's in symbol lookup, so
// it sees every call host_sgemm makes: it notes the output stride and hands
// the call on unchanged. The library accepts any stride of an empty output, so
// only this shows what host_sgemm passes.
extern "C" void cblas_sgemm(const CBLAS_ORDER order, const CBLAS_TRANSPOSE transpose_a,
                            const CBLAS_TRANSPOSE transpose_b, const blasint m, const blasint n,
                            const blasint k, const float alpha, const float* a, const blasint lda,
                            const float* b, const blasint ldb, const float beta, float* c,
                            const blasint ldc) {
  using Sgemm = decltype(&cblas_sgemm);
  static const auto library = reinterpret_cast<Sgemm>(dlsym(RTLD_NEXT, "cblas_sgemm"));
  last_output_stride = ldc;
  library(order, transpose_a, transpose_b, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

TEST_CASE("stored_shape gives each operand's stored rows and row length", "[diagnostic]") {
  // A 2 × 3 by 3 × 5 product: every extent differs, so a swapped one shows.
  struct Case {
    Operand operand;
    bool transpose;
    std::array<std::uint32_t, 2> stored;
  };
  constexpr Case cases[] = {
      {Operand::Left, false, {2, 3}},
      {Operand::Left, true, {3, 2}},
      {Operand::Right, false, {3, 5}},
      {Operand::Right, true, {5, 3}},
  };
  constexpr auto all_stored = [](const auto& table) {
    return std::ranges::all_of(table, [](const Case& c) {
      return stored_shape(c.operand, 2, 3, 5, c.transpose) == c.stored;
    });
  };
  STATIC_REQUIRE(all_stored(cases));
  // The largest extents pass through unchanged.
  STATIC_REQUIRE(stored_shape(Operand::Right, 1, u32_max, 0, true) ==
                 std::array<std::uint32_t, 2>{0, u32_max});
}

TEST_CASE("host_sgemm multiplies the example in every storage, ignoring padding", "[diagnostic]") {
  // The 2 × 3 by 3 × 2 example; output is 2 × 2 in every case.
  const std::vector<float> plain_left{1, 2, 3, 4, 5, 6};
  const std::vector<float> plain_right{7, 8, 9, 10, 11, 12};
  const std::vector<float> transposed_left{1, 4, 2, 5, 3, 6};
  const std::vector<float> transposed_right{7, 9, 11, 8, 10, 12};
  constexpr float pad = not_a_number;
  struct Case {
    std::string_view storage;
    std::vector<float> left;
    std::uint32_t left_stride;
    bool transpose_left;
    std::vector<float> right;
    std::uint32_t right_stride;
    bool transpose_right;
  };
  const Case cases[] = {
      {"both plain", plain_left, 3, false, plain_right, 2, false},
      {"left transposed", transposed_left, 2, true, plain_right, 2, false},
      {"right transposed", plain_left, 3, false, transposed_right, 3, true},
      {"both transposed", transposed_left, 2, true, transposed_right, 3, true},
      // Rows padded to a wider stride: the padding is never read, and the last
      // row needs none.
      {"left padded", {1, 2, 3, pad, 4, 5, 6}, 4, false, plain_right, 2, false},
      {"right padded", plain_left, 3, false, {7, 8, pad, 9, 10, pad, 11, 12}, 3, false},
      {"transposed left padded", {1, 4, pad, 2, 5, pad, 3, 6}, 3, true, plain_right, 2, false},
      {"transposed right padded", plain_left, 3, false, {7, 9, 11, pad, pad, 8, 10, 12}, 5, true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.storage);
    std::vector<float> output(4, not_a_number);
    const auto result = host_sgemm(c.left, c.right, output, 2, 2, 3, c.left_stride, c.right_stride,
                                   c.transpose_left, c.transpose_right);
    REQUIRE(result.has_value());
    CHECK(output == std::vector<float>{58, 64, 139, 154});
  }
}

TEST_CASE("host_sgemm refuses a call before touching output or the library", "[diagnostic]") {
  const std::string_view conversion = "out of range integral type conversion attempted";
  const std::string_view inconsistent = "host GEMM output dimensions are inconsistent";
  const std::string_view left_stride =
      "host GEMM left stride is smaller than its stored row length";
  const std::string_view right_stride =
      "host GEMM right stride is smaller than its stored row length";
  const std::string_view left_short =
      "host GEMM left operand is shorter than its dimensions require";
  const std::string_view right_short =
      "host GEMM right operand is shorter than its dimensions require";
  constexpr std::uint32_t too_big = 2147483648;

  // Only the lengths of the operands matter to a refusal.
  struct Case {
    std::string_view name;
    std::size_t left_length, right_length, output_length;
    std::uint32_t rows, columns, inner, left_stride, right_stride;
    bool transpose_left, transpose_right;
    std::string_view message;
  };
  const Case cases[] = {
      // The five integers are converted in order; the first failure wins over a
      // wrong output length and over every later value.
      {"rows 2^31", 6, 6, 4, too_big, 2, 3, 3, 2, false, false, conversion},
      {"rows 2^31, output empty", 6, 6, 0, too_big, 2, 3, 3, 2, false, false, conversion},
      {"rows 2^31, output long", 6, 6, 5, too_big, 2, 3, 3, 2, false, false, conversion},
      {"rows 2^32 - 1", 6, 6, 4, u32_max, 2, 3, 3, 2, false, false, conversion},
      {"columns 2^31", 6, 6, 4, 2, too_big, 3, 3, 2, false, false, conversion},
      {"inner 2^31", 6, 6, 4, 2, 2, too_big, 3, 2, false, false, conversion},
      {"left stride 2^31", 6, 6, 4, 2, 2, 3, too_big, 2, false, false, conversion},
      {"right stride 2^31", 6, 6, 4, 2, 2, 3, 3, too_big, false, false, conversion},
      {"right stride 2^31, left stride 0", 6, 6, 4, 2, 2, 3, 0, too_big, false, false, conversion},
      // The largest value converts; what fails next is the output length.
      {"rows 2^31 - 1", 6, 6, 4, largest_int32, 2, 3, 3, 2, false, false, inconsistent},
      {"columns 2^31 - 1", 6, 6, 4, 2, largest_int32, 3, 3, 2, false, false, inconsistent},
      {"output one short", 6, 6, 3, 2, 2, 3, 3, 2, false, false, inconsistent},
      {"output one long", 6, 6, 5, 2, 2, 3, 3, 2, false, false, inconsistent},
      {"output short, left stride 0", 6, 6, 3, 2, 2, 3, 0, 2, false, false, inconsistent},
      // Strides below the stored row length: `inner`, or `rows` transposed, for
      // the left operand; `columns`, or `inner` transposed, for the right one.
      {"left stride below inner", 6, 6, 4, 2, 2, 3, 2, 2, false, false, left_stride},
      {"transposed left stride below rows", 6, 6, 4, 2, 2, 3, 1, 3, true, true, left_stride},
      {"right stride below columns", 6, 6, 4, 2, 2, 3, 3, 1, false, false, right_stride},
      {"transposed right stride below inner", 6, 6, 4, 2, 2, 3, 2, 2, true, true, right_stride},
      {"left stride 0 on empty rows", 0, 0, 4, 2, 2, 0, 0, 2, false, false, left_stride},
      {"right stride 0 on empty rows", 0, 0, 4, 2, 2, 0, 2, 0, true, true, right_stride},
      {"left stride before right", 6, 6, 4, 2, 2, 3, 2, 1, false, false, left_stride},
      {"stride before length", 5, 6, 4, 2, 2, 3, 2, 2, false, false, left_stride},
      // Operands that end before the last element the library reads.
      {"left one short", 5, 6, 4, 2, 2, 3, 3, 2, false, false, left_short},
      {"transposed left one short", 5, 6, 4, 2, 2, 3, 2, 3, true, true, left_short},
      {"padded left one short", 6, 6, 4, 2, 2, 3, 4, 2, false, false, left_short},
      {"right one short", 6, 5, 4, 2, 2, 3, 3, 2, false, false, right_short},
      {"transposed right one short", 6, 5, 4, 2, 2, 3, 2, 3, true, true, right_short},
      {"padded right one short", 6, 6, 4, 2, 2, 3, 3, 3, false, false, right_short},
      {"left length before right", 5, 5, 4, 2, 2, 3, 3, 2, false, false, left_short},
      // Required lengths near 2^62 are computed without overflow.
      {"largest transposed left", 6, 6, 4, 2, 2, largest_int32, largest_int32, largest_int32, true,
       true, left_short},
      {"largest left", 6, 6, 4, 2, 2, largest_int32, largest_int32, 2, false, false, left_short},
      {"largest right stride", 6, 6, 4, 2, 2, 3, 3, largest_int32, false, false, right_short},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const std::vector<float> left(c.left_length, 1.0f);
    const std::vector<float> right(c.right_length, 1.0f);
    std::vector<float> output(c.output_length, -1.0f);
    vexa_testkit::Result<void> result;
    // The library would complain about a bad stride on standard output.
    CHECK(captured_output([&] {
            result = host_sgemm(left, right, output, c.rows, c.columns, c.inner, c.left_stride,
                                c.right_stride, c.transpose_left, c.transpose_right);
          }).empty());
    REQUIRE_FALSE(result.has_value());
    CHECK(result.error().message() == c.message);
    CHECK(output == std::vector<float>(c.output_length, -1.0f));
  }
}

TEST_CASE("host_sgemm hands the largest strides to the library when one row is read",
          "[diagnostic]") {
  // One stored row per operand: the library reads nothing a stride away.
  const std::vector<float> left{2, 3};
  const std::vector<float> right{5, 7};
  std::vector<float> output(1, not_a_number);
  const auto result =
      host_sgemm(left, right, output, 1, 1, 2, largest_int32, largest_int32, false, true);
  REQUIRE(result.has_value());
  CHECK(output == std::vector<float>{31});
}

TEST_CASE("host_sgemm accepts zero dimensions quietly, passing an output stride of at least 1",
          "[diagnostic]") {
  // The library returns at once when rows or columns is 0, and with `inner` 0
  // it scales the output by beta 0 and reads neither operand. BLAS asks for an
  // output stride of at least 1 even when the output has no columns.
  struct Case {
    std::uint32_t rows, columns, inner;
    bool transpose_left, transpose_right;
  };
  const Case cases[] = {
      {0, 2, 3, false, false}, {2, 0, 3, false, false}, {2, 2, 0, false, false},
      {2, 2, 0, true, true},   {0, 0, 0, false, false}, {3, 1, 0, true, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.rows, c.columns, c.inner, c.transpose_left, c.transpose_right);
    const std::uint32_t left_row =
        stored_shape(Operand::Left, c.rows, c.inner, c.columns, c.transpose_left)[1];
    const std::uint32_t right_row =
        stored_shape(Operand::Right, c.rows, c.inner, c.columns, c.transpose_right)[1];
    const std::vector<float> left(std::size_t{c.rows} * c.inner, 1.0f);
    const std::vector<float> right(std::size_t{c.inner} * c.columns, 1.0f);
    std::vector<float> output(std::size_t{c.rows} * c.columns, not_a_number);
    vexa_testkit::Result<void> result;
    last_output_stride = -1;
    CHECK(captured_output([&] {
            result =
                host_sgemm(left, right, output, c.rows, c.columns, c.inner, std::max(left_row, 1u),
                           std::max(right_row, 1u), c.transpose_left, c.transpose_right);
          }).empty());
    REQUIRE(result.has_value());
    CHECK(output == std::vector<float>(output.size(), 0.0f));
    CHECK(last_output_stride == std::max(std::int32_t{1}, static_cast<std::int32_t>(c.columns)));
  }
}

TEST_CASE("the library itself complains about a stride that host_sgemm refuses", "[diagnostic]") {
  // Calibrates the capture above: without the refusal this call would print.
  const std::vector<float> left{1, 2, 3, 4, 5, 6};
  const std::vector<float> right{7, 8, 9, 10, 11, 12};
  std::vector<float> output(0);
  const std::string complaint = captured_output([&] {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 0, 2, 3, 1.0f, left.data(), 1,
                right.data(), 2, 0.0f, output.data(), 2);
  });
  CHECK_THAT(complaint, Catch::Matchers::Contains("SGEMM"));
  vexa_testkit::Result<void> result;
  CHECK(captured_output([&] {
          result = host_sgemm(left, right, output, 0, 2, 3, 1, 2, false, false);
        }).empty());
  REQUIRE_FALSE(result.has_value());
  CHECK(result.error().message() == "host GEMM left stride is smaller than its stored row length");
}

TEST_CASE("matrix_index on the worked examples", "[diagnostic]") {
  constexpr std::array<std::uint32_t, 2> three_by_four{3, 4};
  constexpr std::array<std::uint32_t, 3> five_of_three_by_four{5, 3, 4};
  constexpr std::array<std::uint32_t, 2> two_by_two{2, 2};
  STATIC_REQUIRE(matrix_index(three_by_four, 0, 1, 2, false) == 6);
  STATIC_REQUIRE(matrix_index(three_by_four, 0, 1, 2, true) == 9);
  STATIC_REQUIRE(matrix_index(five_of_three_by_four, 2, 1, 2, false) == 30);
  // Nothing is compared with a bound.
  STATIC_REQUIRE(matrix_index(two_by_two, 0, 5, 0, false) == 10);
  // The leading entries are not read.
  constexpr std::array<std::uint32_t, 4> leading_zero{0, 0, 3, 4};
  STATIC_REQUIRE(matrix_index(leading_zero, 2, 1, 2, false) == 30);
}

TEST_CASE("matrix_index maps every element of a batch to a distinct in-bounds index",
          "[diagnostic]") {
  const std::vector<std::vector<std::uint32_t>> shapes{
      {1, 1}, {3, 4}, {4, 3}, {2, 5, 3}, {1, 2, 7}};
  for (const auto& shape : shapes) {
    const std::uint32_t rows = shape[shape.size() - 2];
    const std::uint32_t columns = shape[shape.size() - 1];
    const std::uint64_t batches = shape.size() == 3 ? shape[0] : 1;
    const std::uint64_t elements = product(shape);
    std::set<std::uint64_t> seen;
    for (std::uint64_t batch = 0; batch < batches; ++batch) {
      for (std::uint32_t row = 0; row < rows; ++row) {
        for (std::uint32_t column = 0; column < columns; ++column) {
          CAPTURE(shape, batch, row, column);
          const std::uint64_t index = matrix_index(shape, batch, row, column, false);
          CHECK(index < elements);
          seen.insert(index);
          // The transposed matrix holds the same element at (column, row).
          CHECK(matrix_index(shape, batch, column, row, true) == index);
        }
      }
    }
    CHECK(seen.size() == elements);
  }
}

TEST_CASE("product multiplies the entries first to last", "[diagnostic]") {
  constexpr std::array<std::uint32_t, 0> empty{};
  constexpr std::array<std::uint32_t, 3> two_three_four{2, 3, 4};
  constexpr std::array<std::uint32_t, 2> zero_seven{0, 7};
  constexpr std::array<std::uint32_t, 2> largest{u32_max, u32_max};
  STATIC_REQUIRE(product(empty) == 1);
  STATIC_REQUIRE(product(two_three_four) == 24);
  STATIC_REQUIRE(product(zero_seven) == 0);
  STATIC_REQUIRE(product(largest) == 0xFFFFFFFE00000001);
}

TEST_CASE("index arithmetic that does not fit stops the check", "[diagnostic]") {
  using Catch::Matchers::Message;
  const std::array<std::uint32_t, 1> one_entry{4};
  const std::array<std::uint32_t, 0> no_entry{};
  const std::array<std::uint32_t, 2> wide{1, u32_max};
  const std::array<std::uint32_t, 3> three_largest{u32_max, u32_max, u32_max};
  const std::array<std::uint32_t, 4> three_largest_then_zero{u32_max, u32_max, u32_max, 0};

  CHECK_THROWS_MATCHES(static_cast<void>(matrix_index(one_entry, 0, 0, 0, false)),
                       vexa_testkit::Fault, Message("attempt to subtract with overflow"));
  CHECK_THROWS_MATCHES(static_cast<void>(matrix_index(no_entry, 0, 0, 0, false)),
                       vexa_testkit::Fault, Message("attempt to subtract with overflow"));
  // batch × rows × columns passes 2^64.
  CHECK_THROWS_MATCHES(static_cast<void>(matrix_index(wide, std::uint64_t{1} << 33, 0, 0, false)),
                       vexa_testkit::Fault, Message("attempt to multiply with overflow"));
  // Batch 2^32 starts at 2^64 − 2^32, so its row 1, column 0 is 2^64 − 1, the last
  // index that fits; one column or one row further overflows an addition.
  CHECK(matrix_index(wide, std::uint64_t{1} << 32, 1, 0, false) ==
        std::numeric_limits<std::uint64_t>::max());
  CHECK_THROWS_MATCHES(static_cast<void>(matrix_index(wide, std::uint64_t{1} << 32, 1, 1, false)),
                       vexa_testkit::Fault, Message("attempt to add with overflow"));
  CHECK_THROWS_MATCHES(static_cast<void>(matrix_index(wide, std::uint64_t{1} << 32, 2, 0, false)),
                       vexa_testkit::Fault, Message("attempt to add with overflow"));

  CHECK_THROWS_MATCHES(static_cast<void>(product(three_largest)), vexa_testkit::Fault,
                       Message("attempt to multiply with overflow"));
  // The zero comes too late to save the running product.
  CHECK_THROWS_MATCHES(static_cast<void>(product(three_largest_then_zero)), vexa_testkit::Fault,
                       Message("attempt to multiply with overflow"));
}
