#include "reporters.hpp"

// Catch2's reporter classes, declared for reuse; their code is compiled with
// the harness.
#define CATCH_CONFIG_EXTERNAL_INTERFACES
#include <catch2/catch.hpp>

#include <iterator>
#include <memory>
#include <sstream>

#include <fmt/format.h>

namespace vexa_testkit::detail {
namespace {

// A Catch2 reporter whose durations are the checks' own run times and which,
// when `names_each_check`, ends each check's report with its check line.
template <typename Base, bool names_each_check>
class HarnessReporter : public Base {
 public:
  HarnessReporter(const Catch::ReporterConfig& config, const RunTimes& times)
      : Base(config), times_(times) {}

  void sectionEnded(const Catch::SectionStats& stats) override {
    Catch::SectionStats timed = stats;
    if (const auto seconds = times_.seconds(stats.sectionInfo.name)) {
      timed.durationInSeconds = *seconds;
    }
    Base::sectionEnded(timed);
  }

  void testCaseEnded(const Catch::TestCaseStats& stats) override {
    Base::testCaseEnded(stats);
    if constexpr (names_each_check) {
      const std::string& name = stats.testInfo.name;
      this->stream << check_line(name, stats.totals.testCases.allOk(),
                                 times_.seconds(name).value_or(0.0), times_.cases(name))
                   << '\n';
    }
  }

 private:
  const RunTimes& times_;
};

// Catch2's console reporter wraps messages at 80 columns; a case line must stay
// one line that can be searched for and copied whole, so each message is
// printed unwrapped in place of its wrapped form.
class ConsoleReporter final : public HarnessReporter<Catch::ConsoleReporter, true> {
 public:
  using HarnessReporter::HarnessReporter;

  bool assertionEnded(const Catch::AssertionStats& stats) override {
    std::ostringstream printed;
    // Swapping the buffer clears the stream's state: keep a failed write visible.
    const std::ios_base::iostate state = stream.rdstate();
    std::streambuf* const target = stream.rdbuf(printed.rdbuf());
    bool shown = false;
    try {
      shown = HarnessReporter::assertionEnded(stats);
    } catch (...) {
      stream.rdbuf(target);
      stream.clear(state);
      throw;
    }
    stream.rdbuf(target);
    stream.clear(state);
    std::string text = printed.str();
    for (const Catch::MessageInfo& info : stats.infoMessages) {
      const std::string wrapped = console_layout(info.message);
      const auto at = text.find(wrapped);
      if (at != std::string::npos) text.replace(at, wrapped.size(), indented(info.message));
    }
    stream << text;
    return shown;
  }

 private:
  static std::string indented(const std::string& message) {
    std::string text = "  ";
    for (const char c : message) {
      text += c;
      if (c == '\n') text += "  ";
    }
    return text;
  }
};

template <typename Reporter, typename Base>
class Factory final : public Catch::IReporterFactory {
 public:
  explicit Factory(const RunTimes& times) : times_(times) {}
  Catch::IStreamingReporterPtr create(const Catch::ReporterConfig& config) const override {
    return std::make_unique<Reporter>(config, times_);
  }
  std::string getDescription() const override { return Base::getDescription(); }

 private:
  const RunTimes& times_;
};

template <typename Reporter, typename Base>
std::string registered(const std::string& chosen, const RunTimes& times) {
  std::string name = "vexa-" + chosen;
  Catch::getMutableRegistryHub().registerReporter(name,
                                                  std::make_shared<Factory<Reporter, Base>>(times));
  return name;
}

}  // namespace

void RunTimes::record(std::string_view check, std::chrono::nanoseconds duration) {
  seconds_.insert_or_assign(std::string(check), std::chrono::duration<double>(duration).count());
}

std::optional<double> RunTimes::seconds(std::string_view check) const {
  const auto found = seconds_.find(check);
  if (found == seconds_.end()) return std::nullopt;
  return found->second;
}

void RunTimes::record_cases(std::string_view check, std::uint32_t examined) {
  cases_.insert_or_assign(std::string(check), examined);
}

std::optional<std::uint32_t> RunTimes::cases(std::string_view check) const {
  const auto found = cases_.find(check);
  if (found == cases_.end()) return std::nullopt;
  return found->second;
}

std::string check_line(std::string_view check, bool passed, double seconds,
                       std::optional<std::uint32_t> cases) {
  std::string line =
      fmt::format("{} {:9.3f} ms  {}", passed ? "PASSED" : "FAILED", seconds * 1e3, check);
  if (cases)
    fmt::format_to(std::back_inserter(line), "  {} case{} examined", *cases,
                   *cases == 1 ? "" : "s");
  return line;
}

std::string harness_reporter(const std::string& chosen, const RunTimes& times) {
  if (chosen == "console")
    return registered<ConsoleReporter, Catch::ConsoleReporter>(chosen, times);
  if (chosen == "compact") {
    return registered<HarnessReporter<Catch::CompactReporter, true>, Catch::CompactReporter>(chosen,
                                                                                             times);
  }
  if (chosen == "junit") {
    return registered<HarnessReporter<Catch::JunitReporter, false>, Catch::JunitReporter>(chosen,
                                                                                          times);
  }
  if (chosen == "xml") {
    return registered<HarnessReporter<Catch::XmlReporter, false>, Catch::XmlReporter>(chosen,
                                                                                      times);
  }
  return chosen;
}

}  // namespace vexa_testkit::detail
