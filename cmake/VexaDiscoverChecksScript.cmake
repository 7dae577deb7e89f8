# Writes OUTPUT: an add_test for each check that PROGRAM lists, named
# PREFIX/<check>, which must pass alone with its one assertion.
execute_process(COMMAND ${PROGRAM} --list-test-names-only
  RESULT_VARIABLE status OUTPUT_VARIABLE names ERROR_VARIABLE problem)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --list-test-names-only failed (${status}): ${problem}")
endif()
string(REGEX REPLACE "\n$" "" names "${names}")
string(REPLACE "\n" ";" names "${names}")
set(content "# Written by VexaDiscoverChecksScript.cmake from ${PROGRAM}'s listing.\n")
foreach(name IN LISTS names)
  string(APPEND content
    "add_test([==[${PREFIX}/${name}]==] [==[${PROGRAM}]==] [==[${name}]==])\n"
    "set_tests_properties([==[${PREFIX}/${name}]==] PROPERTIES PASS_REGULAR_EXPRESSION\n"
    "  [==[All tests passed \\(1 assertion in 1 test case\\)]==])\n")
endforeach()
file(WRITE ${OUTPUT} "${content}")
