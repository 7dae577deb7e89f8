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
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${tests_file})
endfunction()
