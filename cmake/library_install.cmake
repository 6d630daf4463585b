# Installs libzabs (src/library/): the shared and static libraries, the
# header, a CMake package (find_package(zabs) gives zabs::zabs) and a
# pkg-config file; and packs them as Debian packages beside the program's:
# libzabs1 (the shared library) and libzabs-dev (the header, the static
# library, the link for -lzabs and both package files). Not on Windows,
# whose zip holds the program alone.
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

# Each package carries the licence and the changelog.
foreach(component libraries development)
  set(package_name libzabs${PROJECT_VERSION_MAJOR})
  if(component STREQUAL development)
    set(package_name libzabs-dev)
  endif()
  install(FILES ${ZABS_CHANGELOG} packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package_name}
    COMPONENT ${component})
endforeach()

install(FILES packaging/libzabs-lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME libzabs${PROJECT_VERSION_MAJOR} COMPONENT libraries)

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

# The Debian packages, one per component: the program's files are the
# component without a name.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified libraries development)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME zabs)
# Each package's description starts with its own synopsis: CPack puts the
# project's summary before every description unless it is its default.
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME libzabs${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARIES_DESCRIPTION "exact conversion of complex data lines into magnitudes (library)
libzabs converts data lines holding an abscissa and the real and
imaginary parts of a complex value into records of the abscissa, the
magnitude and the line's trailing text, exactly rounded, as the zabs
program does; from C, C++ and any language with a C interface.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzabs-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libzabs${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "exact conversion of complex data lines into magnitudes (development)
The header, the static library and the CMake and pkg-config files for
libzabs, which converts data lines holding an abscissa and the real and
imaginary parts of a complex value into records of the abscissa, the
magnitude and the line's trailing text, exactly rounded.")
# The shared library's package says which package a program linked with it
# needs, and has ldconfig run by a trigger when the library comes or goes.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/libraries-control/shlibs
  "libzabs ${PROJECT_VERSION_MAJOR} libzabs${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION})\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/libraries-control/triggers "activate-noawait ldconfig\n")
# CPack would call ldconfig from scripts of its own instead, unless the
# package brings them.
foreach(script postinst postrm)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/libraries-control/${script}
    "#!/bin/sh\n# ldconfig runs by the package's trigger.\nset -e\n")
endforeach()
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_BINARY_DIR}/libraries-control/shlibs ${CMAKE_CURRENT_BINARY_DIR}/libraries-control/triggers
  ${CMAKE_CURRENT_BINARY_DIR}/libraries-control/postinst ${CMAKE_CURRENT_BINARY_DIR}/libraries-control/postrm)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_STRICT_PERMISSION ON)
