# Cross-compiles for Windows with MinGW-w64 and runs the results under Wine;
# included by mingw-i686.cmake and mingw-x86_64.cmake, which name the
# processor. The -posix compilers give the thread model GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(trlog_mingw_host ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${trlog_mingw_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${trlog_mingw_host}-g++-posix)
set(CMAKE_RC_COMPILER ${trlog_mingw_host}-windres)
set(CMAKE_DLLTOOL ${trlog_mingw_host}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${trlog_mingw_host})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# wine-run picks Wine's 32-bit or 64-bit side from the program itself.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
