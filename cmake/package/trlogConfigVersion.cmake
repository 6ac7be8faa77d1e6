# Which trlog this tree holds: the version rules (any 1.x), then the build
# the consuming project needs. A tree without a build for its platform or
# word size is unsuitable, so that find_package goes on looking elsewhere.
include(${CMAKE_CURRENT_LIST_DIR}/trlogVersionRules.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/trlogArch.cmake)
if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/trlogTargets-${trlog_ARCH}.cmake)
  set(PACKAGE_VERSION "${PACKAGE_VERSION} (no ${trlog_ARCH} build)")
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
