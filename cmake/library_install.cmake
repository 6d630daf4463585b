# Installs libzabs (src/library/): the shared and static libraries, the
# header, a CMake package (find_package(zabs) gives zabs::zabs and
# zabs::zabs_static, COMPONENTS shared static) and a pkg-config file. On
# Windows the zip holds zabs.dll beside the program, and the import and
# static libraries, the headers and the CMake package in lib/ and include/.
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
