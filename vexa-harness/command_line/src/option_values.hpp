// The values the harness's options take: each option's text read into what
// the run uses, or the one line, without a line feed, that refuses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "command_line/run_options.hpp"

namespace vexa_harness {

/// "a, b and c".
[[nodiscard]] std::string listed(std::span<const std::string_view> words);

/// `-r`: one of `reporters`, as written.
[[nodiscard]] std::expected<std::string, std::string> reporter_of(
    std::string_view text, std::span<const std::string_view> reporters);

/// `-o`: any file name but an empty one.
[[nodiscard]] std::expected<std::string, std::string> output_file_of(std::string_view text);

/// `-d`: yes or no.
[[nodiscard]] std::expected<bool, std::string> durations_of(std::string_view text);

/// `--order`: decl, lex or rand.
[[nodiscard]] std::expected<RunOrder, std::string> order_of(std::string_view text);

/// `--rng-seed`: a 64-bit number, or `time`, the seconds since the epoch now.
[[nodiscard]] std::expected<std::uint64_t, std::string> rng_seed_of(std::string_view text);

/// `-x`: a count of failures, at least 1.
[[nodiscard]] std::expected<std::uint32_t, std::string> abortx_of(std::string_view text);

/// `-j`: a count of workers, at least 1.
[[nodiscard]] std::expected<std::uint32_t, std::string> jobs_of(std::string_view text);

/// `--case`: a case number, 0 included.
[[nodiscard]] std::expected<std::uint32_t, std::string> case_of(std::string_view text);

/// `--soak`: a factor of at least 1.
[[nodiscard]] std::expected<std::uint32_t, std::string> soak_of(std::string_view text);

/// `--soak-for`: a whole number of seconds, minutes or hours (90s, 10m, 2h),
/// from 1 s to 2^32 - 1 s.
[[nodiscard]] std::expected<std::chrono::seconds, std::string> soak_for_of(std::string_view text);

/// `--shard`: I/N with I < N.
[[nodiscard]] std::expected<vexa_testkit::Shard, std::string> shard_of(std::string_view text);

/// `--timeout`: a number of seconds, 0 (no limit) included.
[[nodiscard]] std::expected<std::uint32_t, std::string> timeout_of(std::string_view text);

/// `--progress`: auto, always or never.
[[nodiscard]] std::expected<ProgressMode, std::string> progress_of(std::string_view text);

}  // namespace vexa_harness
