#include "reporter.hpp"

namespace vexa_harness {
namespace {

// Every format is a function of the finished run alone; the interface only
// picks one.
class FormatReporter final : public Reporter {
 public:
  using Format = std::string (*)(const FinishedRun&);
  explicit FormatReporter(Format format) : format_(format) {}

  std::string report(const FinishedRun& run) const override { return format_(run); }

 private:
  Format format_;
};

}  // namespace

std::unique_ptr<Reporter> make_reporter(ReporterKind kind) {
  switch (kind) {
    case ReporterKind::Console: return std::make_unique<FormatReporter>(console_report);
    case ReporterKind::Compact: return std::make_unique<FormatReporter>(compact_report);
    case ReporterKind::Junit: return std::make_unique<FormatReporter>(junit_report);
    case ReporterKind::Xml: return std::make_unique<FormatReporter>(xml_report);
  }
  // Only a cast makes other values; the console report is the default one.
  return std::make_unique<FormatReporter>(console_report);
}

}  // namespace vexa_harness
