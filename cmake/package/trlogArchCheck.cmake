# A tree without a build for the consuming project's platform is unsuitable,
# so that find_package goes on looking elsewhere. (The version checks
# follow; they leave this verdict as it is.)
include(${CMAKE_CURRENT_LIST_DIR}/trlogArch.cmake)
if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/trlogTargets-${trlog_ARCH}.cmake)
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()

