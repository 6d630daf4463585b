# Installs libzabs (src/library/): the shared and static libraries, the
# header, a CMake package (find_package(zabs) gives zabs::zabs) and a
# pkg-config file. Not on Windows, whose zip holds the program alone.
if(WIN32)
  return()
endif()
include(CMakePackageConfigHelpers)

# The libraries go to the folder of the target's architecture where the
# system has one (Debian: lib/x86_64-linux-gnu), which its linker, ld.so,
# pkg-config and CMake search under /usr and /usr/local alike.
set(ZABS_LIBDIR ${CMAKE_INSTALL_LIBDIR} CACHE STRING "Folder of the installed libraries, under the prefix")
if(ZABS_LIBDIR STREQUAL "lib" AND CMAKE_LIBRARY_ARCHITECTURE)
  set(ZABS_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(CMAKE_INSTALL_LIBDIR ${ZABS_LIBDIR})
file(RELATIVE_PATH ZABS_PC_TO_PREFIX /prefix/${ZABS_LIBDIR}/pkgconfig /prefix)
set(ZABS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zabs)
install(TARGETS zabs_shared EXPORT zabs-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_COMPONENT development)
install(TARGETS zabs_static EXPORT zabs-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/zabs/zabs.h ${PROJECT_BINARY_DIR}/include/zabs/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zabs COMPONENT development)
install(EXPORT zabs-targets NAMESPACE zabs:: FILE zabsTargets.cmake DESTINATION ${ZABS_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(cmake/zabsConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/zabsConfig.cmake
  INSTALL_DESTINATION ${ZABS_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zabsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zabsConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zabsConfigVersion.cmake
  DESTINATION ${ZABS_CMAKE_DIR} COMPONENT development)
configure_file(cmake/zabs.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zabs.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zabs.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# Optimised builds install the libraries as Debian strips them: no
# debugging information, no .comment section.
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_CONFIG_NAME MATCHES \"^(Release|MinSizeRel)$\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:zabs_shared>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT libraries)
  install(CODE "
    if(CMAKE_INSTALL_CONFIG_NAME MATCHES \"^(Release|MinSizeRel)$\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:zabs_static>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT development)
endif()
