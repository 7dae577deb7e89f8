# One ctest entry per check of a program that runs a registration table, each
# running the program with that check's name alone. The names come from the
# program's own listing after every build, so the entries follow its table.
set(VEXA_DISCOVER_CHECKS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VexaDiscoverChecksScript.cmake)

function(vexa_discover_checks target prefix)
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_checks.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DPREFIX=${prefix}
            -DOUTPUT=${tests_file} -P ${VEXA_DISCOVER_CHECKS_SCRIPT}
    BYPRODUCTS ${tests_file}
    VERBATIM)
  # A program this build leaves out (a build preset's target list) has no
  # listing: one failing entry says so, where ctest would stop on the include.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_checks_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(\"${prefix}/listing\" \"${CMAKE_COMMAND}\" -E false)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
