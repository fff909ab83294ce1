# The packages, made by CPack from the install rules (resources/CMakeLists.txt):
# a .deb on Linux (files under /usr), a .zip for Windows (a folder holding
# Morvane.exe and README.txt). Included at the end of the top-level CMakeLists.txt.
#   cpack --config build/linux/CPackConfig.cmake -B build/packages

set(MORVANE_PACKAGE_MAINTAINER "Morvane developers <morvane@localhost>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME Morvane)
set(CPACK_PACKAGE_VENDOR Morvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Times a prime count with a plain loop and a parallel loop")
# Debian's control file wants the long description in lines of under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Morvane measures what a parallel loop gains over a plain loop. It counts\n"
  "the primes in 1..50000000 by trial division, once with an ordinary loop\n"
  "and once with a parallel-for on a thread pool, and shows the elapsed\n"
  "milliseconds and the count of each run in its window.")
set(CPACK_PACKAGE_CONTACT "${MORVANE_PACKAGE_MAINTAINER}")
# Release binaries without their symbols; the build tree keeps them.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Morvane-${PROJECT_VERSION}-win32")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_NAME morvane)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # morvane_1.0.0_amd64.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the executable links (dpkg-shlibdeps, from dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
