# The headers nearly every file of ours reads, precompiled once per build
# folder instead of parsed again in each file: the standard library's most used
# headers and fmt's take about 1.8 s of CPU to parse, where a file of ours takes
# 2 to 3 s in all. Building vexa-tests alone took a quarter less CPU with them.
#
# vexa_shared_headers makes the header every file of ours reuses;
# vexa_catch_headers the same plus Catch2's single header, 18,000 lines, for
# the programs that link the Catch2 main. Each is built from an empty file that
# no program links.
set(VEXA_SHARED_HEADERS
  <algorithm> <array> <chrono> <cstddef> <cstdint> <cstring> <expected> <functional>
  <optional> <span> <string> <string_view> <utility> <variant> <vector>
  <fmt/format.h>)

add_library(vexa_shared_headers OBJECT ${CMAKE_CURRENT_LIST_DIR}/shared_headers.cpp)
target_link_libraries(vexa_shared_headers PRIVATE vexa_fmt vexa_warnings)
target_precompile_headers(vexa_shared_headers PRIVATE ${VEXA_SHARED_HEADERS})

if(VEXA_BUILD_TESTS OR VEXA_BUILD_BENCHMARKS)
  add_library(vexa_catch_headers OBJECT ${CMAKE_CURRENT_LIST_DIR}/shared_headers.cpp)
  target_link_libraries(vexa_catch_headers PRIVATE vexa_fmt Catch2::Catch2 vexa_warnings)
  target_precompile_headers(vexa_catch_headers PRIVATE ${VEXA_SHARED_HEADERS} <catch2/catch.hpp>)
endif()

# vexa_reuse_shared_headers(<directory>): every target of ours defined in
# <directory> or below, one that links our warnings and compiles C++ into a
# program or a static library, reuses one of the two headers. Called once,
# after every target is defined, so a new library or program gets it by being
# made like the others.
#
# One header serves a whole build: its files are compiled with the preset's
# flags alike (a target's own definitions, such as VEXA_SOURCE_DIR, do not
# reach the headers). -Winvalid-pch, with -Werror, stops the build if a file
# could not use it. The preloaded test libraries, compiled as position-
# independent code, read their own headers.
function(vexa_reuse_shared_headers directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    if(target MATCHES "^vexa_(shared|catch)_headers$")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$"
       OR NOT libraries MATCHES "vexa_warnings")
      continue()
    endif()
    if(vexa_catch_main IN_LIST libraries)
      target_precompile_headers(${target} REUSE_FROM vexa_catch_headers)
    else()
      target_precompile_headers(${target} REUSE_FROM vexa_shared_headers)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    vexa_reuse_shared_headers(${subdirectory})
  endforeach()
endfunction()
