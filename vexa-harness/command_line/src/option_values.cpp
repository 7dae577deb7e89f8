/*
 * Reads the raw text of one option value into the type the run uses, or gives the message that
 * refuses it. The readers share no state and don't depend on one another's options, so they can be
 * called in any order; apart from the clock read for `--rng-seed time`, a result follows from the
 * arguments alone. Whole numbers all go through `decimal`, which settles what counts as a number,
 * while each reader adds its own range and wording. Limits that depend on the selected checks are
 * left to `check_case_options`.
 */
#include "option_values.hpp"

#include <algorithm>
#include <charconv>
#include <concepts>
#include <limits>
#include <optional>

#include <fmt/format.h>

namespace vexa_harness {
namespace {

// A whole number in plain decimal digits that fits T: no sign, no leading
// zero, no other base, nothing after it. `from_chars` alone would take a
// leading zero and stop quietly at a trailing character.
template <std::unsigned_integral T>
std::optional<T> decimal(std::string_view text) {
  // `all_of` is true for an empty text, so emptiness has to be tested separately.
  const bool digits_only =
      !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  // A lone `0` passes; `007` does not.
  if (!digits_only || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  T value{};
  // Only a number that does not fit T is left to refuse.
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{}) {
    // For a 32-bit T, `4294967295` is still read and `4294967296` ends here.
    return std::nullopt;
  }
  return value;
}

// A count of at least 1: `--abortx`, `--jobs`, `--soak`.
std::expected<std::uint32_t, std::string> at_least_one(std::string_view option,
                                                       std::string_view text) {
  // Malformed and too large texts both come back empty, so `-1`, `007` and `4294967296` get the
  // same message as `0`.
  const std::optional<std::uint32_t> value = decimal<std::uint32_t>(text);
  if (!value || *value == 0) {
    return std::unexpected(
        fmt::format("{} takes a whole number of at least 1, not '{}'", option, text));
  }
  return *value;
}

}  // namespace

std::string listed(std::span<const std::string_view> words) {
  std::string text;
  for (std::size_t at = 0; at < words.size(); ++at) {
    // The last word is joined by "and", those before it by commas: of three words, the second gets
    // ", " and the third " and ". A single word gets no separator, and no words give an empty
    // text.
    if (at > 0) text += at + 1 == words.size() ? " and " : ", ";
    text += words[at];
  }
  return text;
}

std::expected<std::string, std::string> reporter_of(std::string_view text,
                                                    std::span<const std::string_view> reporters) {
  // An exact match, case included.
  if (std::ranges::find(reporters, text) != reporters.end()) return std::string(text);
  return std::unexpected(
      fmt::format("unknown reporter '{}': the reporters are {}", text, listed(reporters)));
}

std::expected<std::string, std::string> output_file_of(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("--out takes a file name, not ''"));
  return std::string(text);
}

std::expected<bool, std::string> durations_of(std::string_view text) {
  if (text == "yes") return true;
  if (text == "no") return false;
  return std::unexpected(fmt::format("--durations takes yes or no, not '{}'", text));
}

std::expected<RunOrder, std::string> order_of(std::string_view text) {
  if (text == "decl") return RunOrder::Declared;
  if (text == "lex") return RunOrder::Lexical;
  if (text == "rand") return RunOrder::Random;
  return std::unexpected(fmt::format("--order takes decl, lex or rand, not '{}'", text));
}

std::expected<std::uint64_t, std::string> rng_seed_of(std::string_view text) {
  // As Catch2 did: the seconds since the epoch, so that a run can be repeated
  // with the seed its report shows.
  if (text == "time") {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Whole seconds only, so two runs started within the same second get the same seed.
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now).count());
  }
  if (std::optional<std::uint64_t> seed = decimal<std::uint64_t>(text)) return *seed;
  return std::unexpected(fmt::format("--rng-seed takes time or a whole number, not '{}'", text));
}

std::expected<std::uint32_t, std::string> abortx_of(std::string_view text) {
  return at_least_one("--abortx", text);
}

std::expected<std::uint32_t, std::string> jobs_of(std::string_view text) {
  // Only the exact text `0` gets this wording; `00` goes on to the general refusal.
  if (text == "0") return std::unexpected(std::string("--jobs must be at least 1"));
  return at_least_one("--jobs", text);
}

std::expected<std::uint32_t, std::string> case_of(std::string_view text) {
  // Zero is a valid case number, so `at_least_one` would be wrong here. Whether the case exists is
  // checked later, against the selected check and its soak factor.
  if (std::optional<std::uint32_t> number = decimal<std::uint32_t>(text)) return *number;
  return std::unexpected(fmt::format("--case takes a case number, not '{}'", text));
}

std::expected<std::uint32_t, std::string> soak_of(std::string_view text) {
  return at_least_one("--soak", text);
}

// At most 2^32 - 1 seconds, so that a deadline in nanoseconds stays far from
// overflowing.
std::expected<std::chrono::seconds, std::string> soak_for_of(std::string_view text) {
  // Shared by the refusals for an empty text, an unknown unit and a bad count; only a duration
  // that is too long has its own message.
  const auto refused = [&] {
    return std::unexpected(fmt::format(
        "--soak-for takes a duration such as 90s, 10m or 2h, of at least 1s, not '{}'", text));
  };
  // Has to come first: `back()` on an empty view is undefined.
  if (text.empty()) return refused();
  std::uint64_t unit = 0;
  switch (text.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    default: return refused();
  }
  // All but the unit letter must be one plain number, so `s`, `1.5h` and `1h30m` are refused.
  const std::optional<std::uint32_t> count =
      decimal<std::uint32_t>(text.substr(0, text.size() - 1));
  if (!count || *count == 0) return refused();
  // `unit` is 64 bits wide, so the product is too and cannot wrap: even the largest count in hours
  // is about 1.5e13. `2h` gives 2 * 3600 = 7200.
  const std::uint64_t seconds = *count * unit;
  // In minutes the limit falls between `71582788m`, which is 4294967280 s, and `71582789m`, which
  // is 4294967340 s.
  if (seconds > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(fmt::format("--soak-for takes at most {}s, not '{}'",
                                       std::numeric_limits<std::uint32_t>::max(), text));
  }
  return std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

std::expected<vexa_testkit::Shard, std::string> shard_of(std::string_view text) {
  // Splits at the first slash. A second one ends up in the count's text, where `decimal` refuses
  // it, so `1/2/3` is no shard.
  const std::size_t slash = text.find('/');
  const std::optional<std::uint32_t> index = slash == std::string_view::npos
                                                 ? std::nullopt
                                                 : decimal<std::uint32_t>(text.substr(0, slash));
  const std::optional<std::uint32_t> count = slash == std::string_view::npos
                                                 ? std::nullopt
                                                 : decimal<std::uint32_t>(text.substr(slash + 1));
  // The index test also rules out a count of zero, since no index is below 0: `0/0` is refused, as
  // is `4/4`, while `3/4` passes. Code that takes a case number modulo the count can rely on this.
  if (!index || !count || *index >= *count) {
    return std::unexpected(fmt::format(
        "--shard takes I/N, a shard index below a count of shards (such as 0/4), not '{}'", text));
  }
  return vexa_testkit::Shard{.index = *index, .count = *count};
}

std::expected<std::uint32_t, std::string> timeout_of(std::string_view text) {
  // Zero is let through as a value of its own, because it stands for no limit.
  if (std::optional<std::uint32_t> seconds = decimal<std::uint32_t>(text)) return *seconds;
  return std::unexpected(fmt::format("--timeout takes a whole number of seconds, not '{}'", text));
}

std::expected<ProgressMode, std::string> progress_of(std::string_view text) {
  if (text == "auto") return ProgressMode::Auto;
  if (text == "always") return ProgressMode::Always;
  if (text == "never") return ProgressMode::Never;
  return std::unexpected(fmt::format("--progress takes auto, always or never, not '{}'", text));
}

}  // namespace vexa_harness
