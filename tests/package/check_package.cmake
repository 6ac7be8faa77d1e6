# Checks the installed package as its users meet it. Run with cmake -P and
#   -DCHECK=layout|client|cmake-consumer|pkg-config|deb|msvc-symbols|msvc-link|zip
#   -DBUILD_DIR=<the build tree>  -DWORK_DIR=<a scratch directory of its own>
#   -DSOURCE_DIR=<tests/package>  -DWINDOWS=ON|OFF
#   -DARCH=x86|x64|native  -DVERSION=<the project's version>
# and the tools the check needs (C_COMPILER, C_FLAGS, LINK_FLAGS, EMULATOR,
# LLVM_NM, LLVM_READOBJ, CLANG, LLD_LINK, LLVM_DLLTOOL, CPACK, GENERATOR,
# MAKE_PROGRAM, TOOLCHAIN_DIR, WINDOWS32_BUILD).
cmake_minimum_required(VERSION 3.20)

# The symbols a caller's compiler emits, one per export: stdcall names on
# x86, plain ones on x64.
if(ARCH STREQUAL "x64")
  set(decorated_names TrEndMonitor TrInitMonitor TrRecordData TrSetMonitor
                      TrSplitFile)
else()
  set(decorated_names _TrEndMonitor@4 _TrInitMonitor@4 _TrRecordData@16
                      _TrSetMonitor@16 _TrSplitFile@8)
endif()

# The files one build installs, in the variable named by variable.
set(package_dir lib/cmake/trlog)
function(build_files arch variable)
  if(arch STREQUAL "native")
    set(files bin/trc lib/libtrlog.so lib/libtrlog.so.1
              lib/libtrlog.so.${VERSION} lib/pkgconfig/trlog.pc)
  else()
    set(files bin/${arch}/trc.exe bin/${arch}/trlog.dll
              lib/${arch}/libtrlog.dll.a lib/${arch}/trlog.def
              lib/${arch}/trlog.lib)
  endif()
  list(APPEND files ${package_dir}/trlogTargets-${arch}.cmake)
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

# The files of a tree holding the builds named.
function(tree_files variable)
  set(files include/trlog.h ${package_dir}/trlogArch.cmake
            ${package_dir}/trlogConfig.cmake ${package_dir}/trlogConfigVersion.cmake
            ${package_dir}/trlogVersionRules.cmake)
  foreach(arch IN LISTS ARGN)
    build_files(${arch} more)
    list(APPEND files ${more})
  endforeach()
  list(SORT files)
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

tree_files(expected_files ${ARCH})
if(ARCH STREQUAL "native")
  set(lib_dir lib)
  set(bin_dir bin)
else()
  set(lib_dir lib/${ARCH})
  set(bin_dir bin/${ARCH})
endif()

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

# The MinGW toolchain file of each Windows architecture is mingw-PROCESSOR.
set(processor_x86 i686)
set(processor_x64 x86_64)

# Configures and builds the consumer project against the tree at prefix
# (with the toolchain file given, for Windows) in directory, checks that it
# found that tree and runs its program there.
function(build_consumer prefix toolchain directory)
  # The build's own flags (a sanitizer's, say) too, as the library needs.
  set(linker_flags "${LINK_FLAGS}")
  if(toolchain)
    # Wine has none of MinGW's run-time DLLs.
    string(APPEND linker_flags " -static")
  endif()
  set(options -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
              "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${linker_flags}")
  if(MAKE_PROGRAM)
    list(APPEND options -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
  endif()
  if(toolchain)
    list(APPEND options -DCMAKE_TOOLCHAIN_FILE=${toolchain})
  endif()
  run(COMMAND ${CMAKE_COMMAND} ${options} -S ${SOURCE_DIR}/consumer
          -B ${directory})
  file(STRINGS ${directory}/CMakeCache.txt found REGEX "^trlog_DIR:")
  if(NOT found STREQUAL "trlog_DIR:PATH=${prefix}/${package_dir}")
    message(FATAL_ERROR "the consumer found ${found}, not ${prefix}")
  endif()
  run(COMMAND ${CMAKE_COMMAND} --build ${directory})
  file(MAKE_DIRECTORY ${directory}/recording)
  if(toolchain)
    run(COMMAND ${EMULATOR} ${directory}/package_client.exe recording
        WORKING_DIRECTORY ${directory})
  else()
    run(COMMAND ${directory}/package_client recording
        WORKING_DIRECTORY ${directory})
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
  if(WINDOWS)
    run(COMMAND ${EMULATOR} ${prefix}/${bin_dir}/trc.exe --help)
  else()
    run(COMMAND ${prefix}/${bin_dir}/trc --help)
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
            ${SOURCE_DIR}/package_client.c ${prefix}/${lib_dir}/libtrlog.dll.a
            -static ${link_flags} -o ${app}/package_client.exe)
    file(COPY ${prefix}/${bin_dir}/trlog.dll DESTINATION ${app})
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
  # trlog.lib defines the caller's symbol and its __imp_ twin for each
  # export, each in an import member of trlog.dll. On x86 the name type is
  # "undecorate": the linker imports Name, the leading '_' and the '@N'
  # taken off; on x64 the symbol is the name.
  install_into(${prefix})
  run(COMMAND ${LLVM_NM} ${prefix}/${lib_dir}/trlog.lib OUTPUT symbols)
  run(COMMAND ${LLVM_READOBJ} ${prefix}/${lib_dir}/trlog.lib OUTPUT members)
  string(REPLACE "\nFile: " ";" members "${members}")
  if(ARCH STREQUAL "x64")
    set(name_type name)
  else()
    set(name_type undecorate)
  endif()
  foreach(name IN LISTS decorated_names)
    foreach(symbol ${name} __imp_${name})
      string(REGEX MATCH "\n[0-9a-f]+ T ${symbol}\n" defined "${symbols}")
      if(NOT defined)
        message(FATAL_ERROR "llvm-nm shows no ${symbol}:\n${symbols}")
      endif()
    endforeach()
    set(found_member "")
    foreach(member IN LISTS members)
      if(member MATCHES "\nSymbol: ${name}\n")
        set(found_member "${member}")
      endif()
    endforeach()
    set(expected_import
      "^trlog\\.dll\nFormat: COFF-import-file[^\n]*\nType: code\nName type: ${name_type}\n")
    if(NOT found_member MATCHES "${expected_import}")
      message(FATAL_ERROR "the import of ${name} is not an import of name "
                          "type ${name_type} from trlog.dll:\n${found_member}")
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
  if(ARCH STREQUAL "x64")
    set(exit_process ExitProcess)
    set(machine i386:x86-64)
    set(target x86_64-pc-windows-msvc)
  else()
    set(exit_process ExitProcess@4)
    set(machine i386)
    set(target i686-pc-windows-msvc)
  endif()
  file(WRITE ${WORK_DIR}/kernel32.def
    "LIBRARY KERNEL32.dll\nEXPORTS\n    ${exit_process}\n")
  run(COMMAND ${LLVM_DLLTOOL} -m ${machine} -d ${WORK_DIR}/kernel32.def
          -l ${WORK_DIR}/kernel32.lib -k)
  run(COMMAND ${CLANG} --target=${target} -ffreestanding
          -fno-stack-protector -O1 -Wall -Werror -I${prefix}/include
          -c ${SOURCE_DIR}/msvc_client.c -o ${WORK_DIR}/msvc_client.obj)
  run(COMMAND ${LLD_LINK} /nologo /entry:start /subsystem:console
          /nodefaultlib ${WORK_DIR}/msvc_client.obj ${prefix}/${lib_dir}/trlog.lib
          ${WORK_DIR}/kernel32.lib /out:${app}/msvc_client.exe)
  run(COMMAND ${LLVM_READOBJ} --coff-imports ${app}/msvc_client.exe
      OUTPUT imports)
  foreach(name TrEndMonitor TrSetMonitor TrRecordData TrInitMonitor TrSplitFile)
    if(NOT imports MATCHES "Symbol: ${name} \\(")
      message(FATAL_ERROR "msvc_client.exe does not import ${name}:\n${imports}")
    endif()
  endforeach()
  file(COPY ${prefix}/${bin_dir}/trlog.dll DESTINATION ${app})
  execute_process(COMMAND ${EMULATOR} ${app}/msvc_client.exe
    WORKING_DIRECTORY ${app} RESULT_VARIABLE failures)
  if(NOT failures EQUAL 0)
    message(FATAL_ERROR "msvc_client.exe: ${failures} calls failed")
  endif()
  file(READ ${app}/MSVC/GR000000/GR000000_1_R.trc stream)
  if(NOT stream MATCHES "^TIME=[^\n]*\\|TRVERSION=msvc\\|ENCRYPT=1\n\nlinked$")
    message(FATAL_ERROR "the split of msvc_client's recording holds:\n${stream}")
  endif()

elseif(CHECK STREQUAL "cmake-consumer")
  # A CMake project finds the installed tree with find_package, links
  # trlog::trlog and runs.
  install_into(${prefix})
  if(WINDOWS)
    set(toolchain ${TOOLCHAIN_DIR}/mingw-${processor_${ARCH}}.cmake)
  endif()
  build_consumer(${prefix} "${toolchain}" ${WORK_DIR}/consumer)
  if(WINDOWS)
    # A project of the other word size passes this tree over: it holds no
    # build for it.
    if(ARCH STREQUAL "x64")
      set(other x86)
    else()
      set(other x64)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -G ${GENERATOR}
        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_PREFIX_PATH=${prefix}
        -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_DIR}/mingw-${processor_${other}}.cmake
        -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer-${other}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(passed_over "trlogConfig.cmake, version: ${VERSION} \\(no ${other} build\\)")
    if(result EQUAL 0 OR NOT output MATCHES "${passed_over}")
      message(FATAL_ERROR "an ${other} project took the ${ARCH} tree:\n${output}")
    endif()
  endif()

elseif(CHECK STREQUAL "pkg-config")
  # A C program built with the flags pkg-config gives for the installed
  # tree, run against the installed library.
  install_into(${prefix})
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  run(COMMAND pkg-config --cflags --libs trlog OUTPUT flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(MAKE_DIRECTORY ${WORK_DIR}/recording)
  run(COMMAND ${C_COMPILER} ${c_flags} -std=c99 -Wall -Wextra -Werror
          ${SOURCE_DIR}/package_client.c ${flags} ${link_flags}
          -o ${WORK_DIR}/package_client)
  set(ENV{LD_LIBRARY_PATH} ${prefix}/lib)
  run(COMMAND ${WORK_DIR}/package_client recording)

elseif(CHECK STREQUAL "deb")
  # The Debian package: its control fields, and unpacked into a scratch root
  # every file under /usr where the package says, the library named by its
  # SONAME, trc running from there and a client built with its trlog.pc.
  run(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake
          -B ${WORK_DIR}/package)
  run(COMMAND dpkg --print-architecture OUTPUT machine)
  string(STRIP "${machine}" machine)
  file(GLOB debs ${WORK_DIR}/package/*.deb)
  if(NOT debs MATCHES "/trlog_${VERSION}_${machine}\\.deb$")
    message(FATAL_ERROR "cpack made ${debs}, not trlog_${VERSION}_${machine}.deb")
  endif()
  run(COMMAND dpkg-deb --field ${debs} Package Version Architecture Depends
      OUTPUT fields)
  if(NOT fields MATCHES "^Package: trlog\nVersion: ${VERSION}\nArchitecture: ${machine}\nDepends: [^\n]*libc6")
    message(FATAL_ERROR "the package's control fields are\n${fields}")
  endif()
  set(root ${WORK_DIR}/root)
  run(COMMAND dpkg -x ${debs} ${root})
  files_below(${root} found)
  list(TRANSFORM expected_files PREPEND usr/ OUTPUT_VARIABLE under_usr)
  if(NOT found STREQUAL under_usr)
    message(FATAL_ERROR "the package holds\n  ${found}\nexpected\n  ${under_usr}")
  endif()
  file(READ_SYMLINK ${root}/usr/lib/libtrlog.so.1 target)
  run(COMMAND readelf -d ${root}/usr/lib/libtrlog.so.${VERSION} OUTPUT dynamic)
  if(NOT target STREQUAL "libtrlog.so.${VERSION}"
     OR NOT dynamic MATCHES "Library soname: \\[libtrlog\\.so\\.1\\]")
    message(FATAL_ERROR "libtrlog.so.1 -> ${target}; dynamic section:\n${dynamic}")
  endif()
  run(COMMAND ${root}/usr/bin/trc --help)
  # Its trlog.pc names /usr; with the scratch root as pkg-config's sysroot
  # a client builds from it and runs against the unpacked library.
  file(STRINGS ${root}/usr/lib/pkgconfig/trlog.pc pc_prefix REGEX "^prefix=")
  if(NOT pc_prefix STREQUAL "prefix=/usr")
    message(FATAL_ERROR "trlog.pc has ${pc_prefix}, not prefix=/usr")
  endif()
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
  set(ENV{PKG_CONFIG_LIBDIR} ${root}/usr/lib/pkgconfig)
  run(COMMAND pkg-config --cflags --libs trlog OUTPUT flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(MAKE_DIRECTORY ${WORK_DIR}/recording)
  run(COMMAND ${C_COMPILER} ${c_flags} ${SOURCE_DIR}/package_client.c ${flags}
          ${link_flags} -o ${WORK_DIR}/package_client)
  set(ENV{LD_LIBRARY_PATH} ${root}/usr/lib)
  run(COMMAND ${WORK_DIR}/package_client recording)

elseif(CHECK STREQUAL "zip")
  # The ZIP made by CPack holds the install layout under one top directory.
  # The 64-bit build's ZIP holds the 32-bit build too, when that is built,
  # and a CMake project of either word size finds its own build in it.
  set(archs ${ARCH})
  if(ARCH STREQUAL "x64" AND WINDOWS32_BUILD
     AND EXISTS ${WINDOWS32_BUILD}/cmake_install.cmake)
    set(archs x86 x64)
  endif()
  tree_files(expected_files ${archs})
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
  list(LENGTH archs count)
  if(count GREATER 1)
    foreach(arch IN LISTS archs)
      build_consumer(${WORK_DIR}/unpacked/${top}
        ${TOOLCHAIN_DIR}/mingw-${processor_${arch}}.cmake
        ${WORK_DIR}/consumer-${arch})
    endforeach()
  endif()

else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()
