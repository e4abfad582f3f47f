# Installing the programs (cmake --install), and on Linux a .deb of them for
# Debian users (cpack -G DEB in the build folder).
include(GNUInstallDirs)

foreach(program tarnwick_cli tarnwick tarnwick_service)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "Tarnwick")
set(CPACK_PACKAGE_CONTACT "Tarnwick developers" CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cuts a baseball game's recording into one clip per pitch")
set(CPACK_PACKAGE_DESCRIPTION
    "Fetches a game's pitch list from the clip-data service, lines it up with the recording and has ffmpeg copy each pitch into its own file. Ships the command-line program tarnwick_cli, the desktop program tarnwick and tarnwick_service, a local stand-in of the clip-data service.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# dpkg-shlibdeps names the libraries' packages; what the programs run or open
# by path it cannot see: ffmpeg and ffprobe, and the desktop program's fonts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
if(TARGET tarnwick)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", fonts-dejavu-core")
endif()
include(CPack)
