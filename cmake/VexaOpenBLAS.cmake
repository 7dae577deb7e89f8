# OpenBLAS as the target vexa::openblas, for the build and, installed beside
# vexaConfig.cmake, for the package's users alike: OpenBLAS's own CMake
# package sets variables and names no target. Sets VexaOpenBLAS_FOUND.
set(VexaOpenBLAS_FOUND TRUE)
if(NOT TARGET vexa::openblas)
  find_package(OpenBLAS CONFIG QUIET)
  if(OpenBLAS_FOUND)
    add_library(vexa::openblas INTERFACE IMPORTED)
    # An imported target's headers are system headers: our warnings stay ours.
    set_target_properties(vexa::openblas PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES "${OpenBLAS_INCLUDE_DIRS}"
      INTERFACE_LINK_LIBRARIES "${OpenBLAS_LIBRARIES}")
  else()
    set(VexaOpenBLAS_FOUND FALSE)
  endif()
endif()
