// What the kernel's part of running a check in a worker costs on this machine:
// a fork, the worker's end and the wait for it, the page faults a fresh or a
// shared page takes, and the first read of a page the fork did map. On a
// virtual machine each of these can cost far more than on bare metal, and
// they, not the harness's own instructions, decide what isolation adds to a
// run's wall time.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t page_size = 4096;

// An anonymous private mapping of `pages` pages (none for 0), unmapped on
// destruction.
class Pages {
 public:
  explicit Pages(std::size_t pages)
      : size_(pages * page_size),
        base_(size_ == 0 ? nullptr
                         : ::mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  ~Pages() {
    if (ok() && size_ != 0) static_cast<void>(::munmap(base_, size_));
  }
  [[nodiscard]] bool ok() const { return base_ != MAP_FAILED; }
  // Writes one byte of every page: a fault on each page not yet written.
  void touch(char value) {
    const std::span<char> bytes(static_cast<char*>(base_), size_);
    for (std::size_t at = 0; at < size_; at += page_size) bytes[at] = value;
    benchmark::ClobberMemory();
  }
  // Reads one byte of every page. Volatile: the compiler knows what
  // `touch` wrote and would read nothing.
  void read() const {
    const std::span<const volatile char> bytes(static_cast<const volatile char*>(base_), size_);
    for (std::size_t at = 0; at < size_; at += page_size) {
      const char value = bytes[at];
      benchmark::DoNotOptimize(value);
    }
  }

 private:
  std::size_t size_;
  void* base_;
};

// Forks a process that runs `work` and ends, and waits for it; false when
// no process could be forked.
template <typename Work>
bool run_in_child(Work&& work) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  static_cast<void>(::waitpid(pid, &status, 0));
  return true;
}

// A worker that does nothing: fork, its immediate end, and the wait for it,
// from a process holding `range(0)` KiB of written memory besides its own.
void fork_end_and_wait(benchmark::State& state) {
  Pages held(static_cast<std::size_t>(state.range(0)) * 1024 / page_size);
  if (!held.ok()) return state.SkipWithError("mmap failed");
  held.touch(1);
  for (auto _ : state) {
    if (!run_in_child([] {})) return state.SkipWithError("fork failed");
  }
}
// Wall time: the worker's part is not the benchmark's own CPU time.
BENCHMARK(fork_end_and_wait)
    ->Arg(0)
    ->Arg(1024)
    ->Arg(32768)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A fault on a page never written: items are pages, so the rate's inverse
// is one fault's cost.
void fresh_page_fault(benchmark::State& state) {
  const auto pages = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    Pages region(pages);
    if (!region.ok()) return state.SkipWithError("mmap failed");
    region.touch(1);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(fresh_page_fault)->Arg(1024)->Unit(benchmark::kMicrosecond);

// A worker that writes every page it shares with the harness: one
// copy-on-write fault a page, plus one fork, end and wait (the benchmark
// above) per iteration.
void shared_page_written_by_worker(benchmark::State& state) {
  Pages shared(static_cast<std::size_t>(state.range(0)));
  if (!shared.ok()) return state.SkipWithError("mmap failed");
  shared.touch(1);
  for (auto _ : state) {
    if (!run_in_child([&] { shared.touch(2); })) return state.SkipWithError("fork failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(shared_page_written_by_worker)->Arg(1024)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A worker that only reads every page it shares with the harness. The fork
// copied these pages' entries, so the worker takes no page fault on them; on
// bare metal a read costs nanoseconds. A virtual machine that fills a new
// address space's entries in its host page by page charges each first read
// in the worker: the reason a worker's every page of code and data costs
// time, whether or not it faults. Less the fork (above), per page.
void shared_page_read_by_worker(benchmark::State& state) {
  Pages shared(static_cast<std::size_t>(state.range(0)));
  if (!shared.ok()) return state.SkipWithError("mmap failed");
  shared.touch(1);
  for (auto _ : state) {
    if (!run_in_child([&] { shared.read(); })) return state.SkipWithError("fork failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(shared_page_read_by_worker)->Arg(1024)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
