/*
 * Keeps one slot for each check in memory shared between processes: who owns the check, when it
 * started and returned, which descriptor broke, and which case it is on. The mapping is anonymous,
 * so only processes forked after create() share it. A check goes through claim(), then
 * mark_returned() or mark_broken_channel(), and release() makes it claimable again. All
 * coordination is through atomics; there is no lock.
 */
#include "check_board.hpp"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace vexa_harness {

namespace {

std::int64_t steady_now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// Zero stands for "not set", the state release() puts a slot's times back to.
std::optional<std::chrono::steady_clock::time_point> time_point_of(std::int64_t nanoseconds) {
  if (nanoseconds == 0) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanoseconds));
}

}  // namespace

std::expected<CheckBoard, std::string> CheckBoard::create(std::size_t checks) {
  // The header keeps the length above zero even for no checks; mmap refuses an empty mapping.
  const std::size_t bytes = sizeof(Header) + checks * sizeof(Slot);
  void* const mapping =
      ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) {
    return std::unexpected(std::string("cannot map memory to share with the workers: ") +
                           std::strerror(errno));
  }
  return CheckBoard(mapping, bytes, checks);
}

CheckBoard::CheckBoard(void* mapping, std::size_t bytes, std::size_t checks)
    : mapping_(mapping), bytes_(bytes), header_(new(mapping) Header) {
  // The slots follow the header, which is aligned as a slot is.
  static_assert(sizeof(Header) % alignof(Slot) == 0);
  auto* const first = reinterpret_cast<Slot*>(static_cast<char*>(mapping) + sizeof(Header));
  for (std::size_t at = 0; at < checks; ++at) new (first + at) Slot;
  slots_ = std::span<Slot>(first, checks);
}

// The source is left with a null mapping, so its destructor unmaps nothing and the memory is
// released once.
CheckBoard::CheckBoard(CheckBoard&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      header_(std::exchange(other.header_, nullptr)),
      slots_(std::exchange(other.slots_, {})) {}

CheckBoard::~CheckBoard() {
  if (mapping_ != nullptr) ::munmap(mapping_, bytes_);
}

// Takes the lowest free check. `worker` must not be 0, which marks a slot as free.
std::optional<std::uint32_t> CheckBoard::claim(std::uint32_t worker) {
  for (std::uint32_t check = 0; check < slots_.size(); ++check) {
    if (header_->stopped.load()) return std::nullopt;
    Slot& slot = slots_[check];
    std::uint32_t unclaimed = 0;
    // The relaxed load only skips slots already taken; the exchange decides. When two workers race
    // for check 3, one gets it and the other goes on to check 4.
    if (slot.owner.load(std::memory_order_relaxed) == 0 &&
        slot.owner.compare_exchange_strong(unclaimed, worker)) {
      // Stored after the owner, so a reader can briefly see an owned check with no start time.
      slot.started.store(steady_now());
      return check;
    }
  }
  return std::nullopt;
}

std::uint32_t CheckBoard::unclaimed() const {
  std::uint32_t count = 0;
  for (const Slot& slot : slots_) count += slot.owner.load() == 0 ? 1U : 0U;
  return count;
}

void CheckBoard::release(std::uint32_t check) {
  Slot& slot = slots_[check];
  slot.started.store(0);
  slot.returned.store(0);
  slot.broken_fd.store(-1);
  slot.beacon.store(0);
  // The owner goes last: once it is 0 another worker may claim the slot, and later resets would
  // wipe that worker's start time.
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
  // Descriptor 0 is a valid one, so "none" is -1.
  if (fd < 0) return std::nullopt;
  return fd;
}

vexa_testkit::CaseBeacon& CheckBoard::beacon(std::uint32_t check) { return slots_[check].beacon; }

std::optional<std::uint32_t> CheckBoard::current_case(std::uint32_t check) const {
  const std::uint32_t beacon = slots_[check].beacon.load(std::memory_order_relaxed);
  if (beacon == 0) return std::nullopt;
  // The beacon holds the case number plus one: 1 means case 0, and 0 means no case yet.
  return beacon - 1;
}

void CheckBoard::stop() { header_->stopped.store(true); }

bool CheckBoard::stopped() const { return header_->stopped.load(); }

}  // namespace vexa_harness
