# CLI11 for a cross build. Debian's package (libcli11-dev) is header-only and
# installs its headers in /usr/include/CLI for the host; its config file
# would put all of /usr/include, glibc's headers included, on the cross
# compiler's include path. This module links the CLI folder into the build
# tree and exposes only that.
find_path(CLI11_HOST_INCLUDE_DIR CLI/CLI.hpp
  PATHS /usr/include /usr/local/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

if(CLI11_HOST_INCLUDE_DIR AND EXISTS ${CLI11_HOST_INCLUDE_DIR}/CLI/Version.hpp)
  file(STRINGS ${CLI11_HOST_INCLUDE_DIR}/CLI/Version.hpp CLI11_version_line
    REGEX "^#define CLI11_VERSION \"[0-9.]+\"")
  string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" CLI11_VERSION "${CLI11_version_line}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(CLI11
  REQUIRED_VARS CLI11_HOST_INCLUDE_DIR
  VERSION_VAR CLI11_VERSION)

if(CLI11_FOUND AND NOT TARGET CLI11::CLI11)
  set(CLI11_include_dir ${CMAKE_BINARY_DIR}/cross-include/CLI11)
  file(MAKE_DIRECTORY ${CLI11_include_dir})
  file(CREATE_LINK ${CLI11_HOST_INCLUDE_DIR}/CLI ${CLI11_include_dir}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${CLI11_include_dir})
endif()
