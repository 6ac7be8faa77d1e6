# The trlog package: the imported target trlog::trlog (the library, its
# import library on Windows, and the directory of trlog.h) for the
# consuming project's platform. A Windows tree may hold an x86 and an x64
# build side by side; the version file has already checked that the one
# needed is here.
include(${CMAKE_CURRENT_LIST_DIR}/trlogArch.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/trlogTargets-${trlog_ARCH}.cmake)
