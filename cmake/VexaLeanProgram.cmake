# How vexa-tests, and the floor program it is timed against, are linked: a
# whole run lasts a few milliseconds, so loading and relocating libraries is a
# large part of it.
#
# - libstdc++ and libgcc are linked in: they are not loaded and relocated at
#   start-up. Not under the sanitizers, whose runtimes expect the shared ones.
# - OpenBLAS is Debian's serial build, found first on the run-time search path
#   (after /usr/local/lib, where a source build may live): the threaded one
#   starts a worker thread at load time that spins on a second CPU for the
#   whole run, taking it from the checks; our products are at most 16 x 24,
#   far below the size where OpenBLAS splits work between threads.
# - Every symbol is bound at load time (-z now): a forked worker then finds the
#   program's own jump slots filled, instead of looking each symbol up again
#   and writing the slot, a copy of a page shared with the harness.
find_path(VEXA_OPENBLAS_SERIAL_DIR libopenblas.so.0
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-serial NO_DEFAULT_PATH)
if(NOT VEXA_OPENBLAS_SERIAL_DIR)
  message(WARNING "Debian's serial OpenBLAS (libopenblas0-serial) is missing: "
                  "vexa-tests will load the system's default OpenBLAS")
endif()

function(vexa_lean_program target)
  if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  target_link_options(${target} PRIVATE -Wl,-z,now)
  set(search_path /usr/local/lib)
  if(VEXA_OPENBLAS_SERIAL_DIR)
    list(APPEND search_path ${VEXA_OPENBLAS_SERIAL_DIR})
  endif()
  # The build tree's program carries the installed search path unchanged. One
  # that CMake rewrites at install time gets an empty entry appended as room
  # for the new path, and the loader reads an empty entry as the current
  # directory; the folders of the linked libraries it would append are not
  # needed, the loader's own defaults find the system's OpenBLAS.
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${search_path}")
endfunction()
