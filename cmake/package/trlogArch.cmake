# Names the build of trlog that the consuming project needs: x86 or x64 on
# Windows, native elsewhere. Each build in a tree has trlogTargets-NAME.cmake.
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(trlog_ARCH x64)
  else()
    set(trlog_ARCH x86)
  endif()
else()
  set(trlog_ARCH native)
endif()
