#include "vexa_testkit/seeded_cases.hpp"

#include "vexa_testkit/case_run_scope.hpp"

#include <fmt/format.h>

namespace vexa_testkit {
namespace {

// The open scope's, null while none is open. A process runs one check at a
// time, so one pair serves.
const CaseSettings* running_settings = nullptr;
std::optional<CasesExamined>* running_examined = nullptr;

}  // namespace

CaseRunScope::CaseRunScope(const CaseSettings& settings, std::optional<CasesExamined>& examined)
    : previous_settings_(running_settings), previous_examined_(running_examined) {
  running_settings = &settings;
  running_examined = &examined;
}

CaseRunScope::~CaseRunScope() {
  running_settings = previous_settings_;
  running_examined = previous_examined_;
}

namespace detail {

const CaseSettings& case_settings() noexcept {
  static constexpr CaseSettings plain{};
  return running_settings != nullptr ? *running_settings : plain;
}

void report_cases_examined(const CasesExamined& examined) noexcept {
  if (running_examined != nullptr) *running_examined = examined;
}

FailureSignature signature_of(const Fault& fault) {
  // An equality assertion's later lines show the values, which differ between
  // variants that fail the same way.
  const std::string& message = fault.message();
  return {.kind = FailureSignature::Kind::Fault,
          .message = message.substr(0, message.find('\n')),
          .file = fault.where().file_name(),
          .line = fault.where().line()};
}

FailureSignature signature_of(const Error& error) {
  return {.kind = FailureSignature::Kind::Error, .message = error.message(), .file = {}, .line = 0};
}

std::string smallest_variant_line(std::uint32_t number, std::string_view variant_line) {
  const std::string prefix = fmt::format("case {}: ", number);
  if (variant_line.starts_with(prefix)) variant_line.remove_prefix(prefix.size());
  return fmt::format("smallest failing variant: {}", variant_line);
}

}  // namespace detail
}  // namespace vexa_testkit
