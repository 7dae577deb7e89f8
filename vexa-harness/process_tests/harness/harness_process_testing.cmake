# What the harness process test scripts share: running the fixture, the
# expectations on its exit status and output, and its reports with their times
# taken out. Included by each script, which ctest invokes as:
#   cmake -DFIXTURE=<program> -DSCENARIO=<name> -DWORK_DIR=<folder> -DXMLLINT=<xmllint> -P <script>
function(run)
  execute_process(COMMAND ${FIXTURE} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_status expected)
  if(NOT status STREQUAL "${expected}")
    message(FATAL_ERROR "exit status ${status}, expected ${expected}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endfunction()

function(expect_contains text needle)
  string(FIND "${text}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing:\n${needle}\nin:\n${text}")
  endif()
endfunction()

function(expect_lacks text needle)
  string(FIND "${text}" "${needle}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "unexpected:\n${needle}\nin:\n${text}")
  endif()
endfunction()

function(expect_equal actual expected what)
  if(NOT actual STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: got\n${actual}\nexpected\n${expected}")
  endif()
endfunction()

# The check lines of a console or compact report, in the order printed, with
# their durations taken out.
function(check_lines text result)
  string(REGEX MATCHALL "(PASSED|FAILED) +[0-9]+\\.[0-9][0-9][0-9] ms  [^\n]+" lines "${text}")
  list(TRANSFORM lines REPLACE " +[0-9]+\\.[0-9]+ ms  " " ")
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

# A report with its times taken out, so that two runs can be compared whole.
# A time goes with the spaces that pad it to its column: a check that took
# 10 ms instead of 1 ms has one space less before its time.
function(without_times text result)
  string(REGEX REPLACE " *[0-9]+\\.[0-9]+ ms" " <ms>" text "${text}")
  string(REGEX REPLACE "[0-9]+\\.[0-9]+ s: " "<s>: " text "${text}")
  string(REGEX REPLACE "(time|timestamp|durationInSeconds)=\"[^\"]*\"" "\\1=\"\"" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${WORK_DIR}")
