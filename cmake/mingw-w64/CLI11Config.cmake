# CLI11 (header-only) for a cross build, found in config mode through
# CLI11_DIR (the toolchain file points it here). The package is installed for
# the host, in /usr/include next to glibc's headers: like nlohmann/json, only
# its CLI folder is linked into the build tree and exposed.
find_path(CLI11_HOST_INCLUDE_DIR CLI/CLI.hpp
  PATHS /usr/include /usr/local/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

if(NOT CLI11_HOST_INCLUDE_DIR)
  set(CLI11_FOUND FALSE)
  set(CLI11_NOT_FOUND_MESSAGE "CLI/CLI.hpp not found: install Debian's libcli11-dev")
  return()
endif()

if(NOT TARGET CLI11::CLI11)
  set(cli11_include_dir ${CMAKE_BINARY_DIR}/cross-include/cli11)
  file(MAKE_DIRECTORY ${cli11_include_dir})
  file(CREATE_LINK ${CLI11_HOST_INCLUDE_DIR}/CLI ${cli11_include_dir}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${cli11_include_dir})
endif()
set(CLI11_FOUND TRUE)
