#include "vexa_testkit/seeded_cases.hpp"

#include <fmt/format.h>

namespace vexa_testkit::detail {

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

}  // namespace vexa_testkit::detail
