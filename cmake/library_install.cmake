# Installs libzabs (src/library/): the shared and static libraries, the
# header, a CMake package (find_package(zabs) gives zabs::zabs and
# zabs::zabs_static, COMPONENTS shared static) and a pkg-config file; and
# packs them as Debian packages beside the program's: libzabs1 (the shared
# library) and libzabs-dev (the header, the static library, the link for
# -lzabs and both package files). On Windows the zip holds zabs.dll beside
# the program, and the import and static libraries, the headers and the
# CMake package in lib/ and include/.
include(CMakePackageConfigHelpers)

# The libraries go to the folder of the target's architecture where the
# system has one (Debian: lib/x86_64-linux-gnu), which its linker, ld.so,
# pkg-config and CMake search under /usr and /usr/local alike.
set(ZABS_LIBDIR ${CMAKE_INSTALL_LIBDIR} CACHE STRING "Folder of the installed libraries, under the prefix")
if(ZABS_LIBDIR STREQUAL "lib" AND CMAKE_LIBRARY_ARCHITECTURE)
  set(ZABS_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(CMAKE_INSTALL_LIBDIR ${ZABS_LIBDIR})
set(ZABS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zabs)
# One export file per library, so that a package that leaves one out is
# told apart from one that has it (the package config's components).
install(TARGETS zabs_shared EXPORT zabs-shared-targets
  RUNTIME DESTINATION ${ZABS_BINDIR} COMPONENT libraries
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS zabs_static EXPORT zabs-static-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/zabs/zabs.h ${PROJECT_BINARY_DIR}/include/zabs/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zabs COMPONENT development)
foreach(library shared static)
  install(EXPORT zabs-${library}-targets NAMESPACE zabs:: DESTINATION ${ZABS_CMAKE_DIR} COMPONENT development)
endforeach()
configure_package_config_file(cmake/zabsConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/zabsConfig.cmake
  INSTALL_DESTINATION ${ZABS_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zabsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zabsConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zabsConfigVersion.cmake
  DESTINATION ${ZABS_CMAKE_DIR} COMPONENT development)
if(WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/src/library/zabs.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT development)
  return()
endif()

# zabs.pc names the prefix that the files are installed to, as given to
# cmake --install (or CPack's), so that pkg-config sees /usr's folders as
# the system's and leaves them out. It names the C++ runtime of this build
# for static linking: the libraries that the C++ compiler links and a C
# compiler does not.
set(ZABS_PC_RUNTIME)
foreach(library IN LISTS CMAKE_CXX_IMPLICIT_LINK_LIBRARIES)
  if(NOT library MATCHES "^(c|gcc|gcc_s)$" AND NOT "-l${library}" IN_LIST ZABS_PC_RUNTIME)
    list(APPEND ZABS_PC_RUNTIME -l${library})
  endif()
endforeach()
list(JOIN ZABS_PC_RUNTIME " " ZABS_PC_RUNTIME)
set(ZABS_PREFIX @ZABS_PREFIX@)  # filled in when installing
configure_file(cmake/zabs.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zabs.pc.in @ONLY)
install(CODE "
  file(READ \"${CMAKE_CURRENT_BINARY_DIR}/zabs.pc.in\" zabs_pc)
  string(REPLACE \"@ZABS_PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" zabs_pc \"\${zabs_pc}\")
  set(zabs_pc_file \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/zabs.pc\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${zabs_pc_file}\")
  file(WRITE \"\$ENV{DESTDIR}\${zabs_pc_file}\" \"\${zabs_pc}\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${zabs_pc_file}\")" COMPONENT development)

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
