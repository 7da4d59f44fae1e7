# Installation: headers, the shared libraries, a CMake package
# (find_package(tova) gives tova::tova-c and tova::tova-inspect) and
# pkg-config files (tova-c.pc, tova-inspect.pc). The inspection library is
# installed beside tova-c, from the same build, as it must be.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tova-c tova-inspect EXPORT tovaTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tova.h ${PROJECT_SOURCE_DIR}/include/tova_inspect.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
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
configure_file(${PROJECT_SOURCE_DIR}/cmake/tova-inspect.pc.in ${PROJECT_BINARY_DIR}/tova-inspect.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tova-c.pc ${PROJECT_BINARY_DIR}/tova-inspect.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# After installing, say the one thing a user still has to do before programs
# find the library: refresh the loader's cache when the library folder is one
# the loader searches, otherwise build programs with an rpath; and how to put
# the tool on PATH when its folder is not. Staged installs (DESTDIR) are left
# to the packager. Deferred to the end of the top directory, so that it comes
# after every installed file.
function(tova_install_hint)
  set(tova_bindir "")
  if(TARGET tova)
    set(tova_bindir "${CMAKE_INSTALL_BINDIR}")
  endif()
  install(CODE "set(tova_libdir \"${CMAKE_INSTALL_LIBDIR}\")\nset(tova_bindir \"${tova_bindir}\")")
  install(CODE [[
    if("$ENV{DESTDIR}" STREQUAL "")
      cmake_path(ABSOLUTE_PATH tova_libdir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
      set(searched /lib /usr/lib)
      file(GLOB loader_files /etc/ld.so.conf /etc/ld.so.conf.d/*.conf)
      foreach(loader_file IN LISTS loader_files)
        file(STRINGS "${loader_file}" lines REGEX "^[ \t]*/")
        foreach(line IN LISTS lines)
          string(REGEX REPLACE "^[ \t]*(.*[^/ \t])/?[ \t]*$" "\\1" line "${line}")
          list(APPEND searched "${line}")
        endforeach()
      endforeach()
      # The install script runs without the project's policies: no IN_LIST.
      list(FIND searched "${tova_libdir}" searched_at)
      if(searched_at GREATER -1)
        set(hint "Run `sudo ldconfig` once so that programs find libtova-c and libtova-inspect in ${tova_libdir}.")
      else()
        string(CONCAT hint "${tova_libdir} is not searched by the loader; build programs with its rpath:\n"
                 "  cc app.c -o app $(PKG_CONFIG_PATH=${tova_libdir}/pkgconfig pkg-config --cflags --libs tova-c) -Wl,-rpath,${tova_libdir}\n"
                 "  (tova-inspect in place of tova-c for the inspection library, which brings tova-c along)\n"
                 "CMake projects find it with -DCMAKE_PREFIX_PATH=${CMAKE_INSTALL_PREFIX}.")
      endif()
      string(REPLACE ":" ";" path "$ENV{PATH}")
      if(NOT tova_bindir STREQUAL "")
        cmake_path(ABSOLUTE_PATH tova_bindir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
      endif()
      list(FIND path "${tova_bindir}" path_at)
      if(NOT tova_bindir STREQUAL "" AND path_at EQUAL -1)
        string(APPEND hint "\nThe tova tool is ${tova_bindir}/tova; to run it as `tova`:\n"
                           "  export PATH=\"${tova_bindir}:$PATH\"")
      endif()
      message(NOTICE "\n${hint}")
    endif()
  ]])
endfunction()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  cmake_language(DEFER CALL tova_install_hint)
endif()
