# nlohmann/json for a cross build. The package is installed for the host, in
# /usr/include next to glibc's headers, so its own config file would put all of
# /usr/include on the cross compiler's include path. This module instead links
# the nlohmann folder into the build tree and exposes only that.
find_path(NLOHMANN_JSON_HOST_INCLUDE_DIR nlohmann/json.hpp
  PATHS /usr/include /usr/local/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

if(NLOHMANN_JSON_HOST_INCLUDE_DIR)
  # The version macros sit in detail/abi_macros.hpp since 3.11, in json.hpp before.
  set(nlohmann_json_version_lines "")
  foreach(header IN ITEMS detail/abi_macros.hpp json.hpp)
    if(EXISTS ${NLOHMANN_JSON_HOST_INCLUDE_DIR}/nlohmann/${header})
      file(STRINGS ${NLOHMANN_JSON_HOST_INCLUDE_DIR}/nlohmann/${header} lines
        REGEX "^#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+")
      list(APPEND nlohmann_json_version_lines ${lines})
    endif()
  endforeach()
  foreach(part IN ITEMS MAJOR MINOR PATCH)
    string(REGEX REPLACE ".*NLOHMANN_JSON_VERSION_${part} +([0-9]+).*" "\\1"
      nlohmann_json_version_${part} "${nlohmann_json_version_lines}")
  endforeach()
  set(nlohmann_json_VERSION
    "${nlohmann_json_version_MAJOR}.${nlohmann_json_version_MINOR}.${nlohmann_json_version_PATCH}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(nlohmann_json
  REQUIRED_VARS NLOHMANN_JSON_HOST_INCLUDE_DIR
  VERSION_VAR nlohmann_json_VERSION)

if(nlohmann_json_FOUND AND NOT TARGET nlohmann_json::nlohmann_json)
  set(nlohmann_json_include_dir ${CMAKE_BINARY_DIR}/cross-include/nlohmann_json)
  file(MAKE_DIRECTORY ${nlohmann_json_include_dir})
  file(CREATE_LINK ${NLOHMANN_JSON_HOST_INCLUDE_DIR}/nlohmann ${nlohmann_json_include_dir}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_json_include_dir})
endif()
