# Checks the installed package as its users meet it. Run with cmake -P and
#   -DCHECK=layout|client|msvc-symbols|msvc-link|zip
#   -DBUILD_DIR=<the build tree>  -DWORK_DIR=<a scratch directory of its own>
#   -DSOURCE_DIR=<tests/package>  -DWINDOWS=ON|OFF  -DHAVE_TRC=ON|OFF
# and the tools the check needs (C_COMPILER, C_FLAGS, LINK_FLAGS, EMULATOR,
# LLVM_NM, LLVM_READOBJ, CLANG, LLD_LINK, LLVM_DLLTOOL, CPACK).
cmake_minimum_required(VERSION 3.20)

# The stdcall symbols a caller's compiler emits, one per export.
set(decorated_names TrEndMonitor@4 TrInitMonitor@4 TrRecordData@16
                    TrSetMonitor@16 TrSplitFile@8)

if(WINDOWS)
  set(expected_files bin/trlog.dll include/trlog.h lib/libtrlog.dll.a
                     lib/trlog.def lib/trlog.lib)
  if(HAVE_TRC)
    list(APPEND expected_files bin/trc.exe)
  endif()
else()
  set(expected_files include/trlog.h lib/libtrlog.so)
  if(HAVE_TRC)
    list(APPEND expected_files bin/trc)
  endif()
endif()
list(SORT expected_files)

# Runs a command and stops the check when it fails; the output lands in the
# variable named by OUTPUT, when given.
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;WORKING_DIRECTORY" "COMMAND")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${WORK_DIR})
  endif()
  execute_process(COMMAND ${arg_COMMAND}
    WORKING_DIRECTORY ${arg_WORKING_DIRECTORY}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(JOIN arg_COMMAND " " shown)
    message(FATAL_ERROR "'${shown}' failed (${result}):\n${output}")
  endif()
  if(arg_OUTPUT)
    set(${arg_OUTPUT} "${output}" PARENT_SCOPE)
  endif()
endfunction()

# Installs the build into a fresh prefix.
function(install_into prefix)
  file(REMOVE_RECURSE ${prefix})
  run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
endfunction()

# Every regular file below directory, relative to it, sorted.
function(files_below directory variable)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${directory}
    ${directory}/*)
  list(SORT found)
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

function(expect_files directory)
  files_below(${directory} found)
  if(NOT found STREQUAL expected_files)
    message(FATAL_ERROR "${directory} holds\n  ${found}\nexpected\n  ${expected_files}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${LINK_FLAGS}")

if(CHECK STREQUAL "layout")
  # Exactly the package's files, and an installed trc runs from there.
  install_into(${prefix})
  expect_files(${prefix})
  if(HAVE_TRC)
    if(WINDOWS)
      run(COMMAND ${EMULATOR} ${prefix}/bin/trc.exe --help)
    else()
      run(COMMAND ${prefix}/bin/trc --help)
    endif()
  endif()

elseif(CHECK STREQUAL "client")
  # A C program built from the installed header and import library (or
  # shared object) alone, run beside the installed library.
  install_into(${prefix})
  set(app ${WORK_DIR}/app)
  file(MAKE_DIRECTORY ${app} ${app}/recording)
  set(warnings -std=c99 -Wall -Wextra -Werror)
  if(WINDOWS)
    run(COMMAND ${C_COMPILER} ${c_flags} ${warnings} -I${prefix}/include
            ${SOURCE_DIR}/package_client.c ${prefix}/lib/libtrlog.dll.a
            -static ${link_flags} -o ${app}/package_client.exe)
    file(COPY ${prefix}/bin/trlog.dll DESTINATION ${app})
    run(COMMAND ${EMULATOR} ${app}/package_client.exe recording
        WORKING_DIRECTORY ${app})
  else()
    run(COMMAND ${C_COMPILER} ${c_flags} ${warnings} -I${prefix}/include
            ${SOURCE_DIR}/package_client.c -L${prefix}/lib -ltrlog
            -Wl,-rpath,${prefix}/lib ${link_flags}
            -o ${app}/package_client)
    run(COMMAND ${app}/package_client recording WORKING_DIRECTORY ${app})
  endif()

elseif(CHECK STREQUAL "msvc-symbols")
  # lib/trlog.lib defines _Name@N and __imp__Name@N for each export, each
  # in an import member of trlog.dll whose name type is "undecorate": the
  # linker then imports Name, the leading '_' and the '@N' taken off.
  install_into(${prefix})
  run(COMMAND ${LLVM_NM} ${prefix}/lib/trlog.lib OUTPUT symbols)
  run(COMMAND ${LLVM_READOBJ} ${prefix}/lib/trlog.lib OUTPUT members)
  string(REPLACE "\nFile: " ";" members "${members}")
  foreach(name IN LISTS decorated_names)
    foreach(symbol _${name} __imp__${name})
      string(REGEX MATCH "\n[0-9a-f]+ T ${symbol}\n" defined "${symbols}")
      if(NOT defined)
        message(FATAL_ERROR "llvm-nm shows no ${symbol}:\n${symbols}")
      endif()
    endforeach()
    set(found_member "")
    foreach(member IN LISTS members)
      if(member MATCHES "\nSymbol: _${name}\n")
        set(found_member "${member}")
      endif()
    endforeach()
    set(undecorated_import
      "^trlog\\.dll\nFormat: COFF-import-file\nType: code\nName type: undecorate\n")
    if(NOT found_member MATCHES "${undecorated_import}")
      message(FATAL_ERROR "the import of ${name} is not an undecorated "
                          "import from trlog.dll:\n${found_member}")
    endif()
  endforeach()

elseif(CHECK STREQUAL "msvc-link")
  # An MSVC-compatible linker (lld-link) links a caller against the
  # installed trlog.lib; the program imports the plain names and runs.
  if(NOT CLANG OR NOT LLD_LINK)
    message("SKIPPED: clang or lld-link not found (Debian packages clang, lld)")
    return()
  endif()
  install_into(${prefix})
  set(app ${WORK_DIR}/app)
  file(MAKE_DIRECTORY ${app}/MSVC)
  file(WRITE ${WORK_DIR}/kernel32.def
    "LIBRARY KERNEL32.dll\nEXPORTS\n    ExitProcess@4\n")
  run(COMMAND ${LLVM_DLLTOOL} -m i386 -d ${WORK_DIR}/kernel32.def
          -l ${WORK_DIR}/kernel32.lib -k)
  run(COMMAND ${CLANG} --target=i686-pc-windows-msvc -ffreestanding
          -fno-stack-protector -O1 -Wall -Werror -I${prefix}/include
          -c ${SOURCE_DIR}/msvc_client.c -o ${WORK_DIR}/msvc_client.obj)
  run(COMMAND ${LLD_LINK} /nologo /entry:start /subsystem:console
          /nodefaultlib ${WORK_DIR}/msvc_client.obj ${prefix}/lib/trlog.lib
          ${WORK_DIR}/kernel32.lib /out:${app}/msvc_client.exe)
  run(COMMAND ${LLVM_READOBJ} --coff-imports ${app}/msvc_client.exe
      OUTPUT imports)
  foreach(name TrEndMonitor TrSetMonitor TrRecordData TrInitMonitor TrSplitFile)
    if(NOT imports MATCHES "Symbol: ${name} \\(")
      message(FATAL_ERROR "msvc_client.exe does not import ${name}:\n${imports}")
    endif()
  endforeach()
  file(COPY ${prefix}/bin/trlog.dll DESTINATION ${app})
  execute_process(COMMAND ${EMULATOR} ${app}/msvc_client.exe
    WORKING_DIRECTORY ${app} RESULT_VARIABLE failures)
  if(NOT failures EQUAL 0)
    message(FATAL_ERROR "msvc_client.exe: ${failures} calls failed")
  endif()
  file(READ ${app}/MSVC/GR000000/GR000000_1_R.trc stream)
  if(NOT stream MATCHES "^TIME=[^\n]*\\|TRVERSION=msvc\\|ENCRYPT=1\n\nlinked$")
    message(FATAL_ERROR "the split of msvc_client's recording holds:\n${stream}")
  endif()

elseif(CHECK STREQUAL "zip")
  # The ZIP made by CPack holds the install layout under one top directory.
  run(COMMAND ${CPACK} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake
          -B ${WORK_DIR}/package)
  file(GLOB archives ${WORK_DIR}/package/*.zip)
  list(LENGTH archives count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} archives: ${archives}")
  endif()
  file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
  run(COMMAND ${CMAKE_COMMAND} -E tar xf ${archives}
      WORKING_DIRECTORY ${WORK_DIR}/unpacked)
  get_filename_component(top "${archives}" NAME)
  string(REGEX REPLACE "\\.zip$" "" top "${top}")
  files_below(${WORK_DIR}/unpacked everything)
  list(TRANSFORM expected_files PREPEND ${top}/ OUTPUT_VARIABLE under_top)
  if(NOT everything STREQUAL under_top)
    message(FATAL_ERROR "the archive holds\n  ${everything}\nexpected\n  ${under_top}")
  endif()

else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()
