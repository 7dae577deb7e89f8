// The fixture's randomized check: seeded cases with a fault planted from a
// size up, so replaying, shrinking and soaking can be tested as a whole
// process. Its walks can be logged to a file, to show which cases ran.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vexa_testkit/assert.hpp"
#include "vexa_testkit/checked.hpp"
#include "vexa_testkit/error.hpp"
#include "vexa_testkit/random.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace fixture {
namespace {

using vexa_testkit::Result;

// The file named by --walk-log, or none: every walk appends its case's sizes.
const char* walk_log_path = nullptr;

struct SizedCase {
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
};

constexpr std::uint32_t panel = 16;
// Its first failing case is case 8, of 8 rows and 128 columns.
constexpr std::uint64_t seed = 0x53495A454E;
constexpr std::uint32_t case_count = 20;

SizedCase draw_sized_case(vexa_testkit::Random& random) {
  const std::uint32_t rows = random.uniform_u32_inclusive(1, 8);
  return {.rows = rows, .columns = panel * random.uniform_u32_inclusive(1, 8)};
}

std::string describe_sized_case(std::uint32_t number, const SizedCase& sized) {
  return fmt::format("case {}: rows {}, columns {}", number, sized.rows, sized.columns);
}

// Halving first, then one step less, rows before columns.
std::vector<SizedCase> smaller_sized_cases(const SizedCase& sized) {
  std::vector<SizedCase> smaller;
  if (sized.rows > 1) {
    smaller.push_back({.rows = sized.rows / 2, .columns = sized.columns});
    smaller.push_back({.rows = sized.rows - 1, .columns = sized.columns});
  }
  if (sized.columns > panel) {
    smaller.push_back({.rows = sized.rows, .columns = sized.columns / 2 / panel * panel});
    smaller.push_back({.rows = sized.rows, .columns = sized.columns - panel});
  }
  return smaller;
}

// Opened for each line: a worker starts with none of the program's other
// descriptors, so the log is reached by its path.
void log_walk(const SizedCase& sized) {
  if (walk_log_path == nullptr) return;
  std::FILE* const log = std::fopen(walk_log_path, "a");
  if (log == nullptr) return;
  fmt::print(log, "rows {}, columns {}\n", sized.rows, sized.columns);
  static_cast<void>(std::fclose(log));
}

// The planted fault: only from 6 rows and 96 columns up.
Result<void> walk_sized_case(const SizedCase& sized) {
  log_walk(sized);
  vexa_testkit::assert_that(sized.rows < 6 || sized.columns < 96, "rows < 6 || columns < 96");
  return {};
}

Result<void> walk_passing_case(const SizedCase& sized) {
  log_walk(sized);
  return {};
}

}  // namespace

Result<void> fails_from_six_rows(vexa_testkit::CaseRun& run) {
  return vexa_testkit::run_seeded_cases<SizedCase>(run, seed, case_count, &draw_sized_case,
                                                   &describe_sized_case, &walk_sized_case,
                                                   &smaller_sized_cases);
}

Result<void> passes_sized_cases(vexa_testkit::CaseRun& run) {
  return vexa_testkit::run_seeded_cases<SizedCase>(run, seed, case_count, &draw_sized_case,
                                                   &describe_sized_case, &walk_passing_case,
                                                   &smaller_sized_cases);
}

std::span<const char* const> without_walk_log(int argc, char** argv) {
  static std::vector<const char*> kept;
  for (int at = 0; at < argc; ++at) {
    if (std::strcmp(argv[at], "--walk-log") == 0 && at + 1 < argc) {
      walk_log_path = argv[++at];
      // Emptied once; each walk adds its line.
      if (std::FILE* const log = std::fopen(walk_log_path, "w"))
        static_cast<void>(std::fclose(log));
    } else {
      kept.push_back(argv[at]);
    }
  }
  return kept;
}

}  // namespace fixture
