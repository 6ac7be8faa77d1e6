# Install layout of the package, under the directories GNUInstallDirs
# names (bin, lib and include unless set otherwise).
#
# Windows, per architecture (x86 for the 32-bit build, x64 for the 64-bit
# one), so that both builds install into one tree:
#   bin/ARCH/trlog.dll, bin/ARCH/trc.exe
#   lib/ARCH/trlog.def, lib/ARCH/libtrlog.dll.a (MinGW), lib/ARCH/trlog.lib (MSVC)
# Natively: bin/trc, lib/libtrlog.so (and .so.1, .so.1.0.0),
#   lib/pkgconfig/trlog.pc.
# Everywhere: include/trlog.h and the CMake package in lib/cmake/trlog
#   (trlogConfig.cmake, trlogConfigVersion.cmake with trlogVersionRules.cmake,
#   trlogArch.cmake, and one trlogTargets-ARCH.cmake per build in the tree).
# `cmake --install BUILD --prefix DIR` lays it out; `cpack` packs the same:
# a ZIP, natively also a Debian package (cpack -G DEB).
include(CMakePackageConfigHelpers)

set(TRLOG_DESCRIPTION
  "Records terminal data into framed recording files and splits them")
set(TRLOG_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/trlog)

install(FILES ${PROJECT_SOURCE_DIR}/include/trlog.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(WIN32)
  set(trlog_ARCH ${TRLOG_ARCH})
  set(trlog_BIN_DIR ${CMAKE_INSTALL_BINDIR}/${TRLOG_ARCH})
  set(trlog_LIB_DIR ${CMAKE_INSTALL_LIBDIR}/${TRLOG_ARCH})
  set(trlog_LIBRARY ${trlog_BIN_DIR}/trlog.dll)
  # Only the DLL itself: the linker's own import library (kept aside in
  # linker/) names the exports undecorated, so callers get the ones below.
  install(TARGETS trlog RUNTIME DESTINATION ${trlog_BIN_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/${TRLOG_EXPORTS_DEF}
    DESTINATION ${trlog_LIB_DIR} RENAME trlog.def)
  install(FILES ${TRLOG_IMPORT_LIBRARY} DESTINATION ${trlog_LIB_DIR})

  # An import library in the short format MSVC's linker reads, made from the
  # same .def file. On x86, -k gives every import the name type
  # "undecorate", so the stdcall symbol _TrSetMonitor@16 binds to the export
  # TrSetMonitor; x64 names carry no decoration.
  find_program(TRLOG_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
    DOC "llvm-dlltool, which makes the MSVC import library")
  if(TRLOG_LLVM_DLLTOOL)
    if(TRLOG_ARCH STREQUAL "x64")
      set(llvm_dlltool_machine i386:x86-64)
    else()
      set(llvm_dlltool_machine i386)
    endif()
    set(TRLOG_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/trlog.lib)
    add_custom_command(OUTPUT ${TRLOG_MSVC_IMPORT_LIBRARY}
      COMMAND ${TRLOG_LLVM_DLLTOOL} -m ${llvm_dlltool_machine}
              -d ${PROJECT_SOURCE_DIR}/${TRLOG_EXPORTS_DEF}
              -D trlog.dll -l ${TRLOG_MSVC_IMPORT_LIBRARY} -k
      DEPENDS ${PROJECT_SOURCE_DIR}/${TRLOG_EXPORTS_DEF}
      COMMENT "Making the MSVC import library trlog.lib")
    add_custom_target(trlog_msvc_import_library ALL
      DEPENDS ${TRLOG_MSVC_IMPORT_LIBRARY})
    install(FILES ${TRLOG_MSVC_IMPORT_LIBRARY} DESTINATION ${trlog_LIB_DIR})
  else()
    message(WARNING "llvm-dlltool not found (Debian package llvm): the "
                    "package will have no MSVC import library trlog.lib")
  endif()
else()
  set(trlog_ARCH native)
  set(trlog_BIN_DIR ${CMAKE_INSTALL_BINDIR})
  set(trlog_LIB_DIR ${CMAKE_INSTALL_LIBDIR})
  set(trlog_LIBRARY ${CMAKE_INSTALL_LIBDIR}/libtrlog.so.${PROJECT_VERSION})
  set(trlog_SONAME libtrlog.so.${PROJECT_VERSION_MAJOR})
  install(TARGETS trlog LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(PROJECT_DESCRIPTION "${TRLOG_DESCRIPTION}")
  # trlog.pc names its prefix: the final one in a staged install (DESTDIR,
  # as the Debian package is made), else its own place, since a tree from
  # --prefix or a ZIP may be moved.
  file(RELATIVE_PATH pc_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
  set(pc_prefix "\${pcfiledir}/${pc_up}")
  configure_file(cmake/package/trlog.pc.in
    ${PROJECT_BINARY_DIR}/package/relocatable/trlog.pc @ONLY)
  set(pc_prefix "@TRLOG_INSTALL_PREFIX@")
  configure_file(cmake/package/trlog.pc.in
    ${PROJECT_BINARY_DIR}/package/trlog.pc.staged @ONLY)
  install(CODE "
    if(DEFINED ENV{DESTDIR})
      set(TRLOG_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
      configure_file(${PROJECT_BINARY_DIR}/package/trlog.pc.staged
        ${PROJECT_BINARY_DIR}/package/staged/trlog.pc @ONLY)
      set(pc_dir ${PROJECT_BINARY_DIR}/package/staged)
    else()
      set(pc_dir ${PROJECT_BINARY_DIR}/package/relocatable)
    endif()
    file(INSTALL \${pc_dir}/trlog.pc
      DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")")
endif()

install(TARGETS trc RUNTIME DESTINATION ${trlog_BIN_DIR})

# The CMake package. The version file takes any 1.x; a Windows tree serves
# 32-bit and 64-bit consumers alike, as long as it holds their build.
if(WIN32)
  set(arch_independent ARCH_INDEPENDENT)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/trlogVersionRules.cmake
  COMPATIBILITY SameMajorVersion ${arch_independent})
# The way up from the package directory to the prefix.
file(RELATIVE_PATH trlog_PACKAGE_UP /prefix/${TRLOG_PACKAGE_DIR} /prefix)
string(REGEX REPLACE "/$" "" trlog_PACKAGE_UP "${trlog_PACKAGE_UP}")
configure_file(cmake/package/trlogTargets.cmake.in
  ${PROJECT_BINARY_DIR}/package/trlogTargets-${trlog_ARCH}.cmake @ONLY)
install(FILES
  cmake/package/trlogConfig.cmake
  cmake/package/trlogConfigVersion.cmake
  cmake/package/trlogArch.cmake
  ${PROJECT_BINARY_DIR}/package/trlogVersionRules.cmake
  ${PROJECT_BINARY_DIR}/package/trlogTargets-${trlog_ARCH}.cmake
  DESTINATION ${TRLOG_PACKAGE_DIR})

# cpack (or cmake --build BUILD --target package) zips the same layout.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME trlog)
set(CPACK_PACKAGE_VENDOR trlog)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TRLOG_DESCRIPTION}")
if(WIN32)
  set(CPACK_SYSTEM_NAME win32)
  if(TRLOG_ARCH STREQUAL "x64")
    set(CPACK_SYSTEM_NAME win64)
  endif()
else()
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_FILE_NAME
  ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# The 64-bit build's package holds the 32-bit build too, when that build
# (TRLOG_WINDOWS32_BUILD, set by the windows64 preset) has been made.
set(TRLOG_WINDOWS32_BUILD "" CACHE PATH
  "A built 32-bit Windows tree whose files the 64-bit package also holds")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package/cpack_options.cmake)
configure_file(cmake/package/cpack_options.cmake.in
  ${CPACK_PROJECT_CONFIG_FILE} @ONLY)

# The Debian package (cpack -G DEB): library, header, trc, pkg-config and
# CMake files under /usr, with its dependencies read from the binaries.
set(TRLOG_PACKAGE_CONTACT "trlog developers <trlog@localhost>" CACHE STRING
  "Maintainer named in the Debian package")
set(CPACK_PACKAGE_CONTACT "${TRLOG_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "libtrlog.so records chunks of terminal data as framed records in rotating
recording files and splits recordings per tag, per tag and direction or
into a descrambled copy. trc lists, shows, replays, exports and splits
recordings.")
include(CPack)
