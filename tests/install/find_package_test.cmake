# Installs the vexa build at VEXA_BINARY_DIR into STAGE_DIR, checks that no
# installed CMake file or header names the checkout and that the installed
# headers are the public ones and no others, then configures, builds
# and runs the consumer project at CONSUMER_SOURCE_DIR against the staged tree.
# Any failing step fails the test.
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed: ${status}")
  endif()
endfunction()

# A fresh stage each run: files left from an older layout must not hide a
# missing one.
file(REMOVE_RECURSE ${STAGE_DIR} ${CONSUMER_BINARY_DIR})
run("installing the build" ${CMAKE_COMMAND} --install ${VEXA_BINARY_DIR} --prefix ${STAGE_DIR})

# The package must work wherever it is copied: a path into the checkout would
# only work on this machine, and would hide a header that was not installed.
file(GLOB_RECURSE installed_texts ${STAGE_DIR}/*.cmake ${STAGE_DIR}/*.hpp)
if(NOT installed_texts)
  message(FATAL_ERROR "no CMake files or headers under ${STAGE_DIR}")
endif()
foreach(file IN LISTS installed_texts)
  file(READ ${file} text)
  string(FIND "${text}" "${VEXA_SOURCE_DIR}/" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${file} names the checkout ${VEXA_SOURCE_DIR}")
  endif()
endforeach()

# Only what a user of the package calls is installed: a header of the harness's
# side (its board, its reporters) would tie users to what we change freely.
file(GLOB_RECURSE installed_headers RELATIVE ${STAGE_DIR}/include ${STAGE_DIR}/include/*.hpp)
list(SORT installed_headers)
set(public_headers
  vexa_codegen/mid.hpp
  vexa_codegen/storage.hpp
  vexa_codegen/storage_error.hpp
  vexa_package/binding.hpp
  vexa_testkit/assert.hpp
  vexa_testkit/case_context.hpp
  vexa_testkit/case_run.hpp
  vexa_testkit/checked.hpp
  vexa_testkit/error.hpp
  vexa_testkit/fault.hpp
  vexa_testkit/random.hpp
  vexa_testkit/registration.hpp
  vexa_testkit/seeded_cases.hpp
  vexa_trivial_test/checks.hpp
  vexa_trivial_test/diagnostic.hpp
  vexa_trivial_test/packed_binding.hpp)
if(NOT installed_headers STREQUAL public_headers)
  message(FATAL_ERROR "installed headers: ${installed_headers}\nexpected: ${public_headers}")
endif()

run("configuring the consumer" ${CMAKE_COMMAND}
  -S ${CONSUMER_SOURCE_DIR} -B ${CONSUMER_BINARY_DIR} -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${STAGE_DIR}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}"
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  # Only the staged tree may provide vexa, never a registry entry.
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
run("building the consumer" ${CMAKE_COMMAND} --build ${CONSUMER_BINARY_DIR})
run("running the consumer" ${CONSUMER_BINARY_DIR}/vexa_consumer)
