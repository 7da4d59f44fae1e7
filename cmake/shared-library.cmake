# tova_shared_library(TARGET MAP_FILE): the settings every shared library of
# the project shares. Only the functions its header declares are exported
# (hidden visibility, and on Linux a version script that keeps everything
# else local, template code of the standard library included); the soname
# carries the major version; on Windows the DLL is named without the lib
# prefix, and MinGW also writes and installs a module definition file for
# hosts whose linker wants a .lib made from it.
include(GNUInstallDirs)

function(tova_shared_library target map_file)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:include>)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
  endif()
  if(MINGW)
    target_link_options(${target} PRIVATE -Wl,--output-def,${PROJECT_BINARY_DIR}/${target}.def)
    install(FILES ${PROJECT_BINARY_DIR}/${target}.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined
      -Wl,--version-script=${map_file})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map_file})
  endif()
endfunction()
