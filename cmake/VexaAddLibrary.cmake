# vexa_add_library(<target> [INTERFACE] [INSTALL EXPORT_NAME <name>]
#                  [SOURCES <file>...] [HEADERS <file>...])
#
# One component library the way every one of ours is made: C++23, our
# warnings on its own sources only, its public headers (paths under include/)
# as a file set, and with INSTALL the alias vexa::<name>, its export name and
# its place in the package's export set vexaTargets. A library without INSTALL
# stays inside the build: the runner of our own executables, the checks.
function(vexa_add_library target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "INTERFACE;INSTALL" "EXPORT_NAME" "SOURCES;HEADERS")
  if(ARG_INTERFACE)
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  else()
    add_library(${target} STATIC ${ARG_SOURCES})
    set(scope PUBLIC)
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:vexa_warnings>)
  endif()
  target_compile_features(${target} ${scope} cxx_std_23)
  if(ARG_HEADERS)
    target_sources(${target} ${scope} FILE_SET HEADERS BASE_DIRS include FILES ${ARG_HEADERS})
  endif()
  if(ARG_INSTALL)
    add_library(vexa::${ARG_EXPORT_NAME} ALIAS ${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${ARG_EXPORT_NAME})
    install(TARGETS ${target} EXPORT vexaTargets FILE_SET HEADERS)
  endif()
endfunction()
