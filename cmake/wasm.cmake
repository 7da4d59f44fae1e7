# The WebAssembly module of the JavaScript package (bindings/js): tova.mjs and
# tova.wasm, built with emscripten from the tova_core objects, plus the
# package's generated landmark tables. Both are written to bindings/js/dist so
# that `npm install ./bindings/js` works straight after the build.
#
# The module exports the 19 tova_ functions of tests/data/exports.txt and,
# for JavaScript hosts only, the C functions of internal libraries linked
# beside the core. Such a library joins by adding, before this file is
# included (that is, before the EMSCRIPTEN guard of the top-level file):
#   list(APPEND TOVA_WASM_LIBRARIES tova_inspect)
#   list(APPEND TOVA_WASM_EXPORTS tova_inspect_status ...)
# tova-c itself never exports more than its 19 functions.

set(TOVA_JS_DIST ${PROJECT_SOURCE_DIR}/bindings/js/dist)

# Exceptions cross no C boundary, but without emscripten's exception support
# every throw aborts the module instead of reaching the guard.
target_compile_options(tova_options INTERFACE -fexceptions)
target_link_options(tova_options INTERFACE -fexceptions)

# Debian's nlohmann package points at /usr/include, whose C library headers
# emscripten must not see: give the compiler a folder holding only nlohmann/.
get_target_property(tova_json_includes nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
find_path(tova_json_root nlohmann/json.hpp PATHS ${tova_json_includes} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT tova_json_root)
  message(FATAL_ERROR "nlohmann/json.hpp not found in ${tova_json_includes}")
endif()
set(tova_json_only ${PROJECT_BINARY_DIR}/nlohmann-only)
file(MAKE_DIRECTORY ${tova_json_only})
file(CREATE_LINK ${tova_json_root}/nlohmann ${tova_json_only}/nlohmann SYMBOLIC)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${tova_json_only})

# The export list: the library's 19 functions, then the extras.
set(tova_export_list ${PROJECT_SOURCE_DIR}/tests/data/exports.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tova_export_list})
file(STRINGS ${tova_export_list} tova_exports REGEX "^tova_")
list(APPEND tova_exports ${TOVA_WASM_EXPORTS} malloc free)
list(TRANSFORM tova_exports PREPEND "\"_")
list(TRANSFORM tova_exports APPEND "\"")
list(JOIN tova_exports ", " tova_exports)
# Rewritten only when it changes, so configuring again does not relink.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/wasm-exports.json CONTENT "[${tova_exports}]\n" @ONLY)

foreach(library IN LISTS TOVA_WASM_LIBRARIES)
  if(NOT TARGET ${library})
    message(FATAL_ERROR "${library} is listed in TOVA_WASM_LIBRARIES but is not defined before cmake/wasm.cmake")
  endif()
endforeach()

add_executable(tova_wasm $<TARGET_OBJECTS:tova_core>)
target_link_libraries(tova_wasm PRIVATE tova_core ${TOVA_WASM_LIBRARIES})
# ENVIRONMENT=web: the package hands the .wasm bytes to the loader itself, in
# node as in a browser. WASM_BIGINT: tova_export's 64-bit sizes are BigInts.
target_link_options(tova_wasm PRIVATE
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createTovaModule -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1 -sWASM_BIGINT=1 -sFILESYSTEM=0
  -sEXPORTED_FUNCTIONS=@${PROJECT_BINARY_DIR}/wasm-exports.json
  -sEXPORTED_RUNTIME_METHODS=[])
set_property(TARGET tova_wasm APPEND PROPERTY LINK_DEPENDS ${PROJECT_BINARY_DIR}/wasm-exports.json)
set_target_properties(tova_wasm PROPERTIES
  OUTPUT_NAME tova SUFFIX .mjs RUNTIME_OUTPUT_DIRECTORY ${TOVA_JS_DIST})

# The package's body and hand landmark names, written from the library's own
# name tables by a small program run under node when the module is built (one
# file: node's own fetch cannot read a .wasm path).
add_executable(tova_landmark_names ${PROJECT_SOURCE_DIR}/bindings/js/native/landmark_names.cpp)
target_link_libraries(tova_landmark_names PRIVATE tova_core)
target_link_options(tova_landmark_names PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1)
add_custom_command(OUTPUT ${TOVA_JS_DIST}/landmarks.js ${TOVA_JS_DIST}/landmarks.d.ts
  COMMAND tova_landmark_names ${TOVA_JS_DIST}/landmarks.js ${TOVA_JS_DIST}/landmarks.d.ts
  DEPENDS tova_landmark_names
  COMMENT "Writing the JavaScript landmark tables"
  VERBATIM)
add_custom_target(tova_js_landmarks ALL DEPENDS ${TOVA_JS_DIST}/landmarks.js ${TOVA_JS_DIST}/landmarks.d.ts)
