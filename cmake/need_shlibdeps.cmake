# Run by cpack before it packs: without dpkg-shlibdeps CPack would make a package with no Depends at all.
foreach(tool dpkg-shlibdeps file)
  find_program(found ${tool})
  if(NOT found)
    message(FATAL_ERROR "cpack: ${tool} is needed to make the package's Depends (apt-get install dpkg-dev file)")
  endif()
  unset(found CACHE)
endforeach()
