# Run by cpack before it packs: without dpkg-shlibdeps CPack would make a package with no Depends at all.
# The tools are looked for on PATH, where dpkg-shlibdeps itself looks for the ones it runs.
foreach(tool dpkg-shlibdeps file)
  find_program(found ${tool} NO_CACHE NO_CMAKE_SYSTEM_PATH NO_CMAKE_INSTALL_PREFIX)
  if(NOT found)
    message(FATAL_ERROR "cpack: ${tool} is needed to make the package's Depends (apt-get install dpkg-dev file)")
  endif()
  unset(found)
endforeach()
