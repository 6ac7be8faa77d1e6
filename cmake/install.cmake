# Install layout of the package.
#
# Windows: bin/trlog.dll and bin/trc.exe; include/trlog.h; lib/trlog.def,
# lib/libtrlog.dll.a (MinGW) and lib/trlog.lib (MSVC's linker).
# Natively: bin/trc, include/trlog.h, lib/libtrlog.so.
# `cmake --install BUILD --prefix DIR` lays it out; `cpack` zips the same.

install(FILES ${PROJECT_SOURCE_DIR}/include/trlog.h DESTINATION include)

if(WIN32)
  # Only the DLL itself: the linker's own import library (kept aside in
  # linker/) names the exports undecorated, so callers get the ones below.
  install(TARGETS trlog RUNTIME DESTINATION bin)
  install(FILES ${PROJECT_SOURCE_DIR}/src/exports.def DESTINATION lib
    RENAME trlog.def)
  install(FILES ${TRLOG_IMPORT_LIBRARY} DESTINATION lib)

  # An import library in the short format MSVC's linker reads, made from the
  # same .def file. -k gives every import the name type "undecorate", so the
  # stdcall symbol _TrSetMonitor@16 binds to the export TrSetMonitor.
  find_program(TRLOG_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
    DOC "llvm-dlltool, which makes the MSVC import library")
  if(TRLOG_LLVM_DLLTOOL)
    set(TRLOG_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/trlog.lib)
    add_custom_command(OUTPUT ${TRLOG_MSVC_IMPORT_LIBRARY}
      COMMAND ${TRLOG_LLVM_DLLTOOL} -m i386
              -d ${PROJECT_SOURCE_DIR}/src/exports.def
              -D trlog.dll -l ${TRLOG_MSVC_IMPORT_LIBRARY} -k
      DEPENDS ${PROJECT_SOURCE_DIR}/src/exports.def
      COMMENT "Making the MSVC import library trlog.lib")
    add_custom_target(trlog_msvc_import_library ALL
      DEPENDS ${TRLOG_MSVC_IMPORT_LIBRARY})
    install(FILES ${TRLOG_MSVC_IMPORT_LIBRARY} DESTINATION lib)
  else()
    message(WARNING "llvm-dlltool not found (Debian package llvm): the "
                    "package will have no MSVC import library lib/trlog.lib")
  endif()
else()
  install(TARGETS trlog LIBRARY DESTINATION lib)
endif()

if(TARGET trc)
  install(TARGETS trc RUNTIME DESTINATION bin)
endif()

# cpack (or cmake --build BUILD --target package) zips the same layout.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME trlog)
set(CPACK_PACKAGE_VENDOR trlog)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Records terminal data into framed recording files and splits them")
if(WIN32)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_FILE_NAME
  ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
