# vexa_reuse_catch_header(<directory>): every executable defined in <directory>
# or below that links vexa_catch_main reuses the precompiled Catch2 header of
# vexa_catch_header instead of reading the 18,000-line header again in each of
# its files. Called once, after every program is defined, so a new unit-test
# program gets the header by linking the main like the others.
#
# One header serves a whole build: its programs are compiled with the preset's
# flags alike (a program's own definitions, such as VEXA_SOURCE_DIR, do not
# reach Catch2's header). -Winvalid-pch, with -Werror, stops the build if a
# program could not use it.
function(vexa_reuse_catch_header directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(libraries ${target} LINK_LIBRARIES)
      if(vexa_catch_main IN_LIST libraries)
        target_precompile_headers(${target} REUSE_FROM vexa_catch_header)
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    vexa_reuse_catch_header(${subdirectory})
  endforeach()
endfunction()
