/*
 * Wraps four of Catch2's reporters so that check durations come from a RunLog instead of Catch2's
 * own timer. `harness_reporter` registers a factory under a prefixed name, Catch2 asks that
 * factory for a reporter, and the reporter looks each check up by name as its section and test
 * case end. A check's figures therefore have to be recorded before its section ends, or Catch2's
 * time stands.
 */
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
  HarnessReporter(const Catch::ReporterConfig& config, const RunLog& log)
      : Base(config), log_(log) {}

  // The stats arrive const, so the duration is changed in a copy before the base sees it. A
  // section whose name is not in the log keeps Catch2's time.
  void sectionEnded(const Catch::SectionStats& stats) override {
    Catch::SectionStats timed = stats;
    if (const CheckFigures* figures = log_.find(stats.sectionInfo.name)) {
      timed.durationInSeconds = figures->seconds;
    }
    Base::sectionEnded(timed);
  }

  // The base reports first, so the check line comes after its output. Without logged figures the
  // line shows 0.000 ms and no case count.
  void testCaseEnded(const Catch::TestCaseStats& stats) override {
    Base::testCaseEnded(stats);
    if constexpr (names_each_check) {
      const CheckFigures* figures = log_.find(stats.testInfo.name);
      const CheckFigures measured = figures != nullptr ? *figures : CheckFigures{};
      this->stream << check_line(stats.testInfo.name, stats.totals.testCases.allOk(),
                                 measured.seconds, measured.cases)
                   << '\n';
    }
  }

 private:
  const RunLog& log_;
};

// Catch2's console reporter wraps messages at 80 columns; a case line must stay
// one line that can be searched for and copied whole, so each message is
// printed unwrapped in place of its wrapped form.
class ConsoleReporter final : public HarnessReporter<Catch::ConsoleReporter, true> {
 public:
  using HarnessReporter::HarnessReporter;

  // Lets the base print into a string, swaps wrapped messages there for their unwrapped form, then
  // writes the result to the real stream.
  bool assertionEnded(const Catch::AssertionStats& stats) override {
    std::ostringstream printed;
    // Swapping the buffer clears the stream's state: keep a failed write visible.
    const std::ios_base::iostate state = stream.rdstate();
    std::streambuf* const target = stream.rdbuf(printed.rdbuf());
    bool shown = false;
    try {
      shown = HarnessReporter::assertionEnded(stats);
    } catch (...) {
      // `printed` is destroyed as the exception leaves, so the stream must have its own buffer
      // back first.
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
      // A message the base left out, or laid out differently, is not found, and the text stays as
      // printed.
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

// Catch2 creates a reporter from a config alone; the factory holds the log that `create` passes
// along with it.
template <typename Reporter, typename Base>
class Factory final : public Catch::IReporterFactory {
 public:
  explicit Factory(const RunLog& log) : log_(log) {}
  Catch::IStreamingReporterPtr create(const Catch::ReporterConfig& config) const override {
    return std::make_unique<Reporter>(config, log_);
  }
  std::string getDescription() const override { return Base::getDescription(); }

 private:
  const RunLog& log_;
};

template <typename Reporter, typename Base>
std::string registered(const std::string& chosen, const RunLog& log) {
  // The prefix keeps Catch2's own registration apart: "junit" is registered here as "vexa-junit".
  std::string name = "vexa-" + chosen;
  Catch::getMutableRegistryHub().registerReporter(name,
                                                  std::make_shared<Factory<Reporter, Base>>(log));
  return name;
}

}  // namespace

void RunLog::record(std::string_view check, const CheckFigures& figures) {
  // A second record under the same name replaces the first.
  figures_.insert_or_assign(std::string(check), figures);
}

const CheckFigures* RunLog::find(std::string_view check) const {
  // Map nodes do not move, so the returned pointer stays valid while other checks are recorded.
  const auto found = figures_.find(check);
  return found == figures_.end() ? nullptr : &found->second;
}

std::string check_line(std::string_view check, bool passed, double seconds,
                       std::optional<std::uint32_t> cases) {
  std::string line =
      fmt::format("{} {:9.3f} ms  {}", passed ? "PASSED" : "FAILED", seconds * 1e3, check);
  // A count of 1 reads "1 case examined"; 0 and 2 read "0 cases" and "2 cases".
  if (cases)
    fmt::format_to(std::back_inserter(line), "  {} case{} examined", *cases,
                   *cases == 1 ? "" : "s");
  return line;
}

// The reporter type is a template argument, so each name needs its own branch. The junit and xml
// variants pass false: a plain check line in their output would break the XML.
std::string harness_reporter(const std::string& chosen, const RunLog& log) {
  if (chosen == "console") return registered<ConsoleReporter, Catch::ConsoleReporter>(chosen, log);
  if (chosen == "compact") {
    return registered<HarnessReporter<Catch::CompactReporter, true>, Catch::CompactReporter>(chosen,
                                                                                             log);
  }
  if (chosen == "junit") {
    return registered<HarnessReporter<Catch::JunitReporter, false>, Catch::JunitReporter>(chosen,
                                                                                          log);
  }
  if (chosen == "xml") {
    return registered<HarnessReporter<Catch::XmlReporter, false>, Catch::XmlReporter>(chosen, log);
  }
  return chosen;
}

}  // namespace vexa_testkit::detail
