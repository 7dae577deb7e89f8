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

set(gemm diagnostic::tests::randomized_blas_gemm_matches_scalar_reference)
set(gelu diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates)
set(binding tests::randomized_binding_values_follow_logical_slice_order)
set(rule "===============================================================================")

if(SCENARIO STREQUAL "default")
  # What a CI reads of a green run, whether the checks ran one after another or not.
  set(report "exit 0\nPASSED <ms>  ${gemm}\nPASSED <ms>  ${gelu}\nPASSED <ms>  ${binding}\n${rule}\nAll tests passed (3 assertions in 3 test cases)\n\n")
  expect_report("${report}")
  expect_report("${report}" -j 1)
elseif(SCENARIO STREQUAL "replay")
  # A case of each check replayed alone passes, as it does in a full run.
  foreach(check ${gemm} ${gelu} ${binding})
    expect_report("exit 0\nPASSED <ms>  ${check}\n${rule}\nAll tests passed (1 assertion in 1 test case)\n\n" ${check} --case 17)
  endforeach()
elseif(SCENARIO STREQUAL "soak")
  expect_report("exit 0\nPASSED <ms>  ${gemm}  512 cases examined\nPASSED <ms>  ${gelu}  200 cases examined\nPASSED <ms>  ${binding}  512 cases examined\n${rule}\nAll tests passed (3 assertions in 3 test cases)\n\n" --soak 2)
else()
  message(FATAL_ERROR "unknown scenario ${SCENARIO}")
endif()
