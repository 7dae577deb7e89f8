// The memory the harness shares with its workers: who claimed which check,
// which check each worker holds, when it started, which case it is on, and
// whether the run still takes new checks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "ledger/run_error.hpp"
#include "vexa_testkit/seeded_cases.hpp"

namespace vexa_harness {

/// One anonymous shared mapping, made before the workers are forked. Workers
/// write to it, the harness reads it: the only way anything flows back to a
/// worker is that its claims can be refused.
class CheckBoard {
 public:
  /// A board for `checks` checks, none claimed, and `seats` workers at once,
  /// or why it could not be mapped. A seat is a running worker's place on the
  /// board; a new worker takes the seat of one that ended.
  [[nodiscard]] static std::expected<CheckBoard, RunError> create(std::size_t checks,
                                                                  std::size_t seats);
  CheckBoard(CheckBoard&& other) noexcept;
  CheckBoard& operator=(CheckBoard&&) = delete;
  CheckBoard(const CheckBoard&) = delete;
  CheckBoard& operator=(const CheckBoard&) = delete;
  ~CheckBoard();

  [[nodiscard]] std::size_t size() const { return slots_.size(); }
  [[nodiscard]] std::size_t seats() const { return seats_.size(); }

  /// The first unclaimed check, now `worker`'s (ids count from 1), marked
  /// started now and held in `seat`; nothing when every check is claimed or
  /// the run has stopped.
  [[nodiscard]] std::optional<std::uint32_t> claim(std::uint32_t worker, std::uint32_t seat);

  /// The check that `worker`, in `seat`, claimed last and still holds: the
  /// one it runs, or the one it has just reported. Nothing before its first
  /// claim, while it tries for a check another worker took, once its check
  /// was released, or while another worker sits in the seat. A worker that
  /// ends anywhere in a claim is seen holding the check the claim got it.
  [[nodiscard]] std::optional<std::uint32_t> held(std::uint32_t seat, std::uint32_t worker) const;

  /// How many checks no worker has claimed yet.
  [[nodiscard]] std::uint32_t unclaimed() const;

  /// Makes `check` unclaimed again, as if it had never started: for a check
  /// whose worker was ended for another check's doing.
  void release(std::uint32_t check);

  /// The worker that claimed `check`; 0 while none has.
  [[nodiscard]] std::uint32_t owner(std::uint32_t check) const;

  /// When the claiming worker started `check`, on the steady clock that every
  /// process shares; nothing before it is claimed.
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> started(
      std::uint32_t check) const;

  /// The claiming worker says that `check` returned: its time limit and its
  /// time end here, whatever reading its output takes after.
  void mark_returned(std::uint32_t check);
  /// When `check` returned; nothing while it runs.
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> returned(
      std::uint32_t check) const;

  /// The claiming worker says that `check` replaced the descriptor `fd` of its
  /// pipe to the harness, so no record of it can come.
  void mark_broken_channel(std::uint32_t check, int fd);
  /// The descriptor `check` replaced, if it broke its worker's pipe.
  [[nodiscard]] std::optional<int> broken_channel(std::uint32_t check) const;

  /// The beacon that `check`'s seeded cases set.
  [[nodiscard]] vexa_testkit::CaseBeacon& beacon(std::uint32_t check);
  /// The case `check` is on; nothing before its first.
  [[nodiscard]] std::optional<std::uint32_t> current_case(std::uint32_t check) const;

  /// From now on no check is claimed.
  void stop();
  [[nodiscard]] bool stopped() const;

 private:
  struct Slot {
    std::atomic<std::uint32_t> owner{0};
    std::atomic<std::int64_t> started{0};   // steady clock nanoseconds; 0 before the claim
    std::atomic<std::int64_t> returned{0};  // likewise; 0 while the check runs
    std::atomic<std::int32_t> broken_fd{-1};
    vexa_testkit::CaseBeacon beacon{0};
  };
  struct Seat {
    // The check it claimed last, or the one it is trying to claim, plus one;
    // 0 before its first try. Its owner on the check's slot says which.
    std::atomic<std::uint32_t> check{0};
  };
  struct alignas(Slot) Header {
    std::atomic<bool> stopped{false};
  };
  static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                    std::atomic<std::int64_t>::is_always_lock_free &&
                    std::atomic<std::int32_t>::is_always_lock_free &&
                    std::atomic<bool>::is_always_lock_free,
                "atomics shared between processes must not hide a lock in one of them");

  CheckBoard(void* mapping, std::size_t bytes, std::size_t checks, std::size_t seats);

  void* mapping_;
  std::size_t bytes_;
  Header* header_;
  std::span<Slot> slots_;
  std::span<Seat> seats_;
};

}  // namespace vexa_harness
