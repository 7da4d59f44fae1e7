# Installs the project with `make install` into a temporary prefix, then
# builds and runs a small C host against it twice, through find_package(tova)
# and through the pkg-config line the install prints, the same for a host of
# the inspection library, and runs the installed tool. Nothing is given LD_LIBRARY_PATH: what runs must find the library by
# itself. The Release build is kept in WORK_DIR/build between runs.
# Arguments: PROJECT_DIR, CONSUMER_DIR, WORK_DIR, C_COMPILER, MAKE.
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${prefix} ${WORK_DIR}/cmake-build ${WORK_DIR}/pkg-consumer ${WORK_DIR}/pkg-inspect-consumer)

function(run)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=MAKEFLAGS --unset=MAKELEVEL ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Command failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}${err}" PARENT_SCOPE)
endfunction()

# A prefix with a space is refused before anything is built or installed.
execute_process(COMMAND ${MAKE} -C ${PROJECT_DIR} install "PREFIX=${WORK_DIR}/with space"
                        INSTALL_BUILD_DIR=${WORK_DIR}/build
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0 OR NOT err MATCHES "must be paths without spaces" OR EXISTS "${WORK_DIR}/with")
  message(FATAL_ERROR "make install with a space in PREFIX was not refused (${result}):\n${out}\n${err}")
endif()

run(${MAKE} -C ${PROJECT_DIR} install PREFIX=${prefix} INSTALL_BUILD_DIR=${WORK_DIR}/build)
set(install_output "${last_output}")
foreach(installed bin/tova include/tova.h include/tova_inspect.h lib/pkgconfig/tova-c.pc
                  lib/pkgconfig/tova-inspect.pc lib/cmake/tova/tovaConfig.cmake)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "Not installed: ${installed}")
  endif()
endforeach()
foreach(library tova-c tova-inspect)
  file(GLOB sonames ${prefix}/lib/lib${library}.so.*)
  if(NOT sonames)
    message(FATAL_ERROR "lib${library} was installed without a versioned soname")
  endif()
endforeach()
# Only what a host needs is built: no test, benchmark or fuzz program.
file(GLOB_RECURSE extras ${WORK_DIR}/build/tests/* ${WORK_DIR}/build/bench/tova_bench ${WORK_DIR}/build/fuzz/fuzz_*)
if(extras)
  message(FATAL_ERROR "make install built more than it installs: ${extras}")
endif()

# Through the CMake package.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer)
run(${WORK_DIR}/cmake-build/inspect_consumer)

# Through pkg-config, with the compile line the install printed for this prefix.
string(REGEX MATCH "\n  cc app.c -o app ([^\n]*)" line "${install_output}")
if(NOT line)
  message(FATAL_ERROR "make install printed no compile line for ${prefix}:\n${install_output}")
endif()
run(sh -c "${C_COMPILER} -std=c99 -Wall -Wextra -pedantic -Werror ${CONSUMER_DIR}/consumer.c -o ${WORK_DIR}/pkg-consumer ${CMAKE_MATCH_1}")
run(${WORK_DIR}/pkg-consumer)
# The inspection library's line is the same with tova-inspect for tova-c: its
# pkg-config file brings tova-c along.
string(REPLACE "--libs tova-c" "--libs tova-inspect" inspect_line "${CMAKE_MATCH_1}")
run(sh -c "${C_COMPILER} -std=c99 -Wall -Wextra -pedantic -Werror ${CONSUMER_DIR}/inspect_consumer.c -o ${WORK_DIR}/pkg-inspect-consumer ${inspect_line}")
run(${WORK_DIR}/pkg-inspect-consumer)
if(NOT last_output MATCHES "inspect consumer OK")
  message(FATAL_ERROR "the inspection consumer printed: ${last_output}")
endif()

# The installed tool.
run(${prefix}/bin/tova check ${PROJECT_DIR}/examples/gestures.json)
if(NOT last_output MATCHES "gestures.json: OK")
  message(FATAL_ERROR "tova check printed: ${last_output}")
endif()
message(STATUS "make install works for CMake and pkg-config hosts of both libraries and the tool")
