# cmake -DDLL=tova-c.dll -DOBJDUMP=x86_64-w64-mingw32-objdump
#       -DEXPECTED=tests/data/exports.txt -P check_dll_tables.cmake
#
# tova-c.dll must export exactly the C functions listed in EXPECTED (one name
# a line), by name, and no C++ symbol; and it must import only from Windows'
# own DLLs, so it runs without the compiler's runtime DLLs beside it.
file(STRINGS ${EXPECTED} expected_exports)
# KERNEL32 and the C runtime (msvcrt, or the Universal CRT for toolchains
# built against it).
set(allowed_imports_regex "^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")

execute_process(COMMAND ${OBJDUMP} -p ${DLL}
  OUTPUT_VARIABLE dump RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${dump}")

set(exports "")
set(imports "")
set(in_names OFF)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_names ON)
  elseif(in_names AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
    list(APPEND exports "${CMAKE_MATCH_1}")
  elseif(in_names)
    set(in_names OFF)
  endif()
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(failures "")
set(missing ${expected_exports})
list(REMOVE_ITEM missing ${exports})
set(extra ${exports})
list(REMOVE_ITEM extra ${expected_exports})
if(missing)
  list(JOIN missing " " missing)
  string(APPEND failures "missing exports: ${missing}\n")
endif()
if(extra)
  list(JOIN extra " " extra)
  string(APPEND failures "unexpected exports: ${extra}\n")
endif()
list(LENGTH exports export_count)
list(LENGTH expected_exports expected_count)
if(NOT export_count EQUAL expected_count)
  string(APPEND failures "${export_count} exports, expected ${expected_count}\n")
endif()

if(NOT imports)
  string(APPEND failures "no import table found\n")
endif()
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" name)
  if(NOT name MATCHES "${allowed_imports_regex}")
    string(APPEND failures "imports a non-system DLL: ${import}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${DLL}:\n${failures}")
endif()
list(JOIN imports " " imports)
message(STATUS "${DLL}: ${export_count} exports as expected; imports ${imports}")
