// The entry of vexa-tests as a newcomer extends it: the real checks with one
// more, the real reporters with one more, each a file and a row here, handed
// to the harness as vexa-tests hands its own.
#include <algorithm>
#include <vector>

#include "names_reporter.hpp"
#include "reports/reporter.hpp"
#include "spare_check.hpp"
#include "vexa_harness/harness.hpp"
#include "vexa_testkit/registration.hpp"
#include "vexa_trivial_test/checks.hpp"

int main(int argc, char** argv) {
  // The real table and the new row, in byte order of the names as every
  // table is.
  std::vector<const vexa_testkit::Registration*> checks(vexa_trivial_test::registrations().begin(),
                                                        vexa_trivial_test::registrations().end());
  checks.push_back(&vexa_trivial_test::tests::
                       randomized_spare_binding_values_follow_logical_slice_order_registration);
  std::ranges::sort(checks, {}, &vexa_testkit::Registration::name);

  // The built-in reporters, the default first, and the new row last.
  std::vector<vexa_harness::ReporterRow> reporters(vexa_harness::reporter_table().begin(),
                                                   vexa_harness::reporter_table().end());
  reporters.push_back({"names", "the name of every check that passed, one per line",
                       &vexa_extension::names_report});

  return vexa_harness::run_harness(checks, reporters, argc, argv);
}
