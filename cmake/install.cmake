# Installation: header, shared library, a CMake package (find_package(tova)
# gives tova::tova-c) and a pkg-config file (tova-c.pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tova-c EXPORT tovaTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tova.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT tovaTargets NAMESPACE tova:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tova)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tovaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tovaConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tova)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tovaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tovaConfig.cmake ${PROJECT_BINARY_DIR}/tovaConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tova)

# The pkg-config file finds its prefix relative to itself, so the installed
# tree can be moved or installed with --prefix.
file(RELATIVE_PATH TOVA_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TOVA_PC_TO_PREFIX "${TOVA_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tova-c.pc.in ${PROJECT_BINARY_DIR}/tova-c.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tova-c.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
