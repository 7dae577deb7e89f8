/*
 * Places the state of a run in one shared anonymous mapping: a header with the stop flag, then one
 * slot per check, then one seat per worker. A worker takes a check by writing its number into the
 * seat and then swapping its own id into the slot's owner; a reader trusts the seat only when that
 * owner agrees. Zero means absent in owners, times, beacons and seats, so seats store the check
 * number plus one, while the broken descriptor starts at -1 because 0 is a real descriptor.
 */
#include "channel/check_board.hpp"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace vexa_harness {

namespace {

std::int64_t steady_now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// Zero is the value a slot's times start with and return to on release, so it reads as no time at
// all. Other values come from steady_now, whose tick count is taken here as nanoseconds.
std::optional<std::chrono::steady_clock::time_point> time_point_of(std::int64_t nanoseconds) {
  if (nanoseconds == 0) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanoseconds));
}

}  // namespace

std::expected<CheckBoard, RunError> CheckBoard::create(std::size_t checks, std::size_t seats) {
  const std::size_t bytes = sizeof(Header) + checks * sizeof(Slot) + seats * sizeof(Seat);
  void* const mapping =
      ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) {
    return std::unexpected(
        system_error(RunErrorKind::Workers, "cannot map memory to share with the workers"));
  }
  return CheckBoard(mapping, bytes, checks, seats);
}

CheckBoard::CheckBoard(void* mapping, std::size_t bytes, std::size_t checks, std::size_t seats)
    : mapping_(mapping), bytes_(bytes), header_(new(mapping) Header) {
  // The slots follow the header, which is aligned as a slot is, and the seats
  // follow the slots, whose size keeps a seat's alignment.
  static_assert(sizeof(Header) % alignof(Slot) == 0);
  static_assert(sizeof(Slot) % alignof(Seat) == 0);
  auto* const first = reinterpret_cast<Slot*>(static_cast<char*>(mapping) + sizeof(Header));
  // Constructing the slots is more than a formality: the mapping arrives zero-filled, and a
  // broken_fd of 0 would read as a replaced standard input instead of none.
  for (std::size_t at = 0; at < checks; ++at) new (first + at) Slot;
  slots_ = std::span<Slot>(first, checks);
  auto* const first_seat = reinterpret_cast<Seat*>(first + checks);
  for (std::size_t at = 0; at < seats; ++at) new (first_seat + at) Seat;
  seats_ = std::span<Seat>(first_seat, seats);
}

// Leaves the source with a null mapping, so its destructor unmaps nothing and the memory has one
// owner within the process.
CheckBoard::CheckBoard(CheckBoard&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      header_(std::exchange(other.header_, nullptr)),
      slots_(std::exchange(other.slots_, {})),
      seats_(std::exchange(other.seats_, {})) {}

CheckBoard::~CheckBoard() {
  // It fails only for a range that was never mapped; this one was.
  if (mapping_ != nullptr) static_cast<void>(::munmap(mapping_, bytes_));
}

std::optional<std::uint32_t> CheckBoard::claim(std::uint32_t worker, std::uint32_t seat) {
  for (std::uint32_t check = 0; check < slots_.size(); ++check) {
    // The flag is read again before each slot, so a stop cuts a long scan short. A stop that lands
    // just after this read can still let one claim through.
    if (header_->stopped.load()) return std::nullopt;
    Slot& slot = slots_[check];
    // A cheap filter over taken slots; a stale value does no harm, since the exchange below
    // decides who gets the check.
    if (slot.owner.load(std::memory_order_relaxed) != 0) continue;
    // The seat names the check before the claim can succeed: a worker that
    // dies right after it is still seen holding it. Until then the check's
    // owner is not this worker, and the seat holds nothing.
    seats_[seat].check.store(check + 1);
    std::uint32_t unclaimed = 0;
    if (slot.owner.compare_exchange_strong(unclaimed, worker)) {
      // The start time follows the ownership, so for a moment a check can have an owner and no
      // start time; readers have to accept that pair.
      slot.started.store(steady_now());
      return check;
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> CheckBoard::held(std::uint32_t seat, std::uint32_t worker) const {
  const std::uint32_t named = seats_[seat].check.load();
  // With a seat value of 4, the check is 3, and it counts as held if slot 3 names this worker.
  // Zero must be ruled out first, or the subtraction would wrap round to a huge index.
  if (named == 0 || slots_[named - 1].owner.load() != worker) return std::nullopt;
  return named - 1;
}

std::uint32_t CheckBoard::unclaimed() const {
  std::uint32_t count = 0;
  for (const Slot& slot : slots_) count += slot.owner.load() == 0 ? 1U : 0U;
  return count;
}

void CheckBoard::release(std::uint32_t check) {
  Slot& slot = slots_[check];
  // The owner is cleared last because a zero owner opens the slot to other workers. Cleared
  // earlier, a new claim could have its fresh start time wiped by the remaining stores. The seat
  // needs no change, since held compares the owner.
  slot.started.store(0);
  slot.returned.store(0);
  slot.broken_fd.store(-1);
  slot.beacon.store(0);
  slot.owner.store(0);
}

std::uint32_t CheckBoard::owner(std::uint32_t check) const { return slots_[check].owner.load(); }

std::optional<std::chrono::steady_clock::time_point> CheckBoard::started(
    std::uint32_t check) const {
  return time_point_of(slots_[check].started.load());
}

void CheckBoard::mark_returned(std::uint32_t check) { slots_[check].returned.store(steady_now()); }

std::optional<std::chrono::steady_clock::time_point> CheckBoard::returned(
    std::uint32_t check) const {
  return time_point_of(slots_[check].returned.load());
}

void CheckBoard::mark_broken_channel(std::uint32_t check, int fd) {
  slots_[check].broken_fd.store(fd);
}

std::optional<int> CheckBoard::broken_channel(std::uint32_t check) const {
  const int fd = slots_[check].broken_fd.load();
  if (fd < 0) return std::nullopt;
  return fd;
}

vexa_testkit::CaseBeacon& CheckBoard::beacon(std::uint32_t check) { return slots_[check].beacon; }

std::optional<std::uint32_t> CheckBoard::current_case(std::uint32_t check) const {
  const std::uint32_t beacon = slots_[check].beacon.load(std::memory_order_relaxed);
  if (beacon == 0) return std::nullopt;
  // The beacon carries the case number plus one: 1 means case 0, and 18 means case 17.
  return beacon - 1;
}

void CheckBoard::stop() { header_->stopped.store(true); }

bool CheckBoard::stopped() const { return header_->stopped.load(); }

}  // namespace vexa_harness
