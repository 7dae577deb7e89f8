# Finds pcg-cpp, the header-only PCG random number generators.
#
# Debian's libpcg-cpp-dev ships the headers without a CMake package, so we look
# for them ourselves. Defines the imported target pcg::pcg-cpp and PCG_FOUND,
# PCG_INCLUDE_DIR. Installed beside vexaConfig.cmake, since vexa::testkit's
# public header includes <pcg_random.hpp>.
find_path(PCG_INCLUDE_DIR pcg_random.hpp)
mark_as_advanced(PCG_INCLUDE_DIR)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(PCG REQUIRED_VARS PCG_INCLUDE_DIR)

if(PCG_FOUND AND NOT TARGET pcg::pcg-cpp)
  add_library(pcg::pcg-cpp INTERFACE IMPORTED)
  # An imported target's include folder is a system one to its users, so pcg's
  # own casts are not held to our warning flags.
  set_target_properties(pcg::pcg-cpp PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${PCG_INCLUDE_DIR}")
endif()
