# Runs vexa-tests as a whole process and compares its report, durations taken
# out, with the one it must print. Invoked by ctest as:
#   cmake -DVEXA_TESTS=<program> -DSCENARIO=<name> -P <this file>
function(expect_report expected)
  execute_process(COMMAND ${VEXA_TESTS} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  string(REGEX REPLACE " +[0-9]+\\.[0-9][0-9][0-9] ms  " " <ms>  " out "${out}")
  set(got "exit ${status}\n${out}${err}")
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "vexa-tests ${ARGN}: got\n${got}\nexpected\n${expected}")
  endif()
endfunction()

set(rule "===============================================================================")

# The checks as the program lists them, in table order: a check added to the
# table is in every report below without a word here.
execute_process(COMMAND ${VEXA_TESTS} --list-test-names-only OUTPUT_VARIABLE listing
  RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "vexa-tests --list-test-names-only: exit ${listed}")
endif()
string(STRIP "${listing}" listing)
string(REPLACE "\n" ";" checks "${listing}")
list(LENGTH checks count)

# What a run of every check prints when each passes.
function(passing_report result)
  set(report "exit 0\n")
  foreach(check IN LISTS checks)
    string(APPEND report "PASSED <ms>  ${check}\n")
  endforeach()
  string(APPEND report "${rule}\nAll tests passed (${count} assertions in ${count} test cases)\n\n")
  set(${result} "${report}" PARENT_SCOPE)
endfunction()

if(SCENARIO STREQUAL "default")
  # What a CI reads of a green run, whether the checks ran one after another or not.
  passing_report(report)
  expect_report("${report}")
  expect_report("${report}" -j 1)
elseif(SCENARIO STREQUAL "replay")
  # A case of each listed check with numbered cases, replayed alone, passes as
  # it does in a full run: case 17, or the last of a check with fewer. The
  # harness names a check's number of cases when it refuses a case past them.
  foreach(check IN LISTS checks)
    execute_process(COMMAND ${VEXA_TESTS} ${check} --case 4294967295
      OUTPUT_QUIET ERROR_VARIABLE refusal)
    if(refusal MATCHES "has no numbered cases")
      continue()
    elseif(NOT refusal MATCHES "is past the last case of .*, which has ([0-9]+)\n$")
      message(FATAL_ERROR "vexa-tests ${check} --case 4294967295: ${refusal}")
    endif()
    math(EXPR last "${CMAKE_MATCH_1} - 1")
    set(replayed 17)
    if(last LESS replayed)
      set(replayed ${last})
    endif()
    expect_report("exit 0\nPASSED <ms>  ${check}\n${rule}\nAll tests passed (1 assertion in 1 test case)\n\n" ${check} --case ${replayed})
  endforeach()
elseif(SCENARIO STREQUAL "soak")
  # Twice each check's cases: the three checks' counts pinned, every check
  # passing.
  passing_report(report)
  execute_process(COMMAND ${VEXA_TESTS} --soak 2 RESULT_VARIABLE status OUTPUT_VARIABLE out)
  string(REGEX REPLACE " +[0-9]+\\.[0-9][0-9][0-9] ms  " " <ms>  " out "${out}")
  foreach(line
      "PASSED <ms>  diagnostic::tests::randomized_blas_gemm_matches_scalar_reference  512 cases examined\n"
      "PASSED <ms>  diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates  200 cases examined\n"
      "PASSED <ms>  tests::randomized_binding_values_follow_logical_slice_order  512 cases examined\n")
    string(FIND "${out}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "vexa-tests --soak 2: no line\n${line}in\n${out}")
    endif()
  endforeach()
  string(REGEX REPLACE "  [0-9]+ cases examined\n" "\n" counted_out "${out}")
  if(NOT "exit ${status}\n${counted_out}" STREQUAL report)
    message(FATAL_ERROR "vexa-tests --soak 2: got\nexit ${status}\n${out}expected, counts aside\n${report}")
  endif()
else()
  message(FATAL_ERROR "unknown scenario ${SCENARIO}")
endif()
