# The added check and the added reporter of the extended program, where a
# user meets them: the listings, --help, a run, a selection. What else each
# listing holds is read from the real program's, so a check or reporter added
# there changes nothing here. Invoked by ctest as
#   cmake -DPROGRAM=<extended program> -DREAL_PROGRAM=<vexa-tests> -P <this file>
set(spare tests::randomized_spare_binding_values_follow_logical_slice_order)
set(names_description "the name of every check that passed, one per line")

# Standard output of `program` with the arguments, which must exit with 0.
function(output_of result program)
  execute_process(COMMAND ${program} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} ${ARGN}: exit ${status}, standard error\n${err}")
  endif()
  set(${result} "${out}" PARENT_SCOPE)
endfunction()

function(expect_equal actual expected what)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: got\n${actual}\nexpected\n${expected}")
  endif()
endfunction()

# The lines of a listing, as a list.
function(lines_of result text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# The reporters of a --list-reporters listing, in its order, as a list of
# "name description".
function(reporter_rows result program)
  output_of(listing ${program} --list-reporters)
  lines_of(lines "${listing}")
  set(rows "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ ]+) +(.+)$")
      list(APPEND rows "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${result} "${rows}" PARENT_SCOPE)
endfunction()

# The checks: the real program's and the spare one, in byte order of the names.
output_of(real_listing ${REAL_PROGRAM} --list-test-names-only)
lines_of(expected_checks "${real_listing}")
list(APPEND expected_checks ${spare})
list(SORT expected_checks COMPARE STRING)
output_of(listing ${PROGRAM} --list-test-names-only)
lines_of(checks "${listing}")
expect_equal("${checks}" "${expected_checks}" "--list-test-names-only")

# The reporters: the real program's, then the new one, in the listing, in
# --help and under -r.
reporter_rows(expected_rows ${REAL_PROGRAM})
list(APPEND expected_rows "names ${names_description}")
reporter_rows(rows ${PROGRAM})
expect_equal("${rows}" "${expected_rows}" "--list-reporters")
list(TRANSFORM rows REPLACE " .*" "")
list(POP_BACK rows last)
string(REPLACE ";" ", " named "${rows}")
output_of(help ${PROGRAM} --help)
string(FIND "${help}" "${named} and ${last} (the first is the default)" at)
if(at EQUAL -1)
  message(FATAL_ERROR "--help does not name the reporters ${named} and ${last}:\n${help}")
endif()

# Every check passes, so -r names names each, in run order; a selection only its own.
string(REPLACE ";" "\n" expected_names "${checks}\n")
output_of(names ${PROGRAM} -r names)
expect_equal("${names}" "${expected_names}" "-r names")
output_of(names ${PROGRAM} -r names ${spare})
expect_equal("${names}" "${spare}\n" "-r names ${spare}")
