# The fourth check and the sixth reporter of the extended program, where a
# user meets them: the listings, --help, a run, a selection. Invoked by ctest as
#   cmake -DPROGRAM=<program> -P <this file>
set(spare tests::randomized_spare_binding_values_follow_logical_slice_order)

function(expect_output expected)
  execute_process(COMMAND ${PROGRAM} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}" MATCHES "${expected}")
    message(FATAL_ERROR "${PROGRAM} ${ARGN}: exit ${status}, standard output\n${out}\n"
                        "standard error\n${err}\nnot matching\n${expected}")
  endif()
endfunction()

# The check in the listing, in byte order of the names, after the binding check.
expect_output("tests::randomized_binding_values_follow_logical_slice_order\n${spare}\n$"
  --list-test-names-only)
# The reporter in its listing, in --help and under -r, after the others.
expect_output("\n  names +the name of every check that passed, one per line\n"
  --list-reporters)
expect_output("console, compact, junit, tap, xml and names \\(the first is the default\\)" --help)
string(CONCAT passed
  "^diagnostic::tests::randomized_blas_gemm_matches_scalar_reference\n"
  "diagnostic::tests::randomized_gelu_reorder_preserves_logical_coordinates\n"
  "tests::randomized_binding_values_follow_logical_slice_order\n${spare}\n$")
expect_output("${passed}" -r names)
expect_output("^${spare}\n$" -r names ${spare})
