# The packages, made by CPack from the install rules (resources/CMakeLists.txt):
# a .deb on Linux (files under /usr); for Windows a .zip (a folder holding
# Morvane.exe and README.txt) and a setup program that installs the same files
# for the current user (NSIS, from NSIS.template.in here). Included at the end
# of the top-level CMakeLists.txt.
#   cpack --config build/linux/CPackConfig.cmake -B build/packages
#   cpack --config build/windows/CPackConfig.cmake -B build/packages

# The address is reserved for examples: a package for others to install names
# a real maintainer here.
set(morvane_default_maintainer "Morvane developers <morvane@example.org>")
set(MORVANE_PACKAGE_MAINTAINER "${morvane_default_maintainer}"
  CACHE STRING "The Maintainer field of the Debian package, and the signature of its changelog")
# Build trees made before hold the earlier default, whose host lintian rejects.
if(MORVANE_PACKAGE_MAINTAINER STREQUAL "Morvane developers <morvane@localhost>")
  set_property(CACHE MORVANE_PACKAGE_MAINTAINER PROPERTY VALUE "${morvane_default_maintainer}")
endif()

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
  set(CPACK_GENERATOR "ZIP;NSIS")
  # MORVANE_PACKAGE_ARCH: win32 or win64 (cmake/Morvane.cmake). Both setup
  # programs install into the same folder under the same registration: one of
  # the two is installed at a time, and either replaces the other.
  set(CPACK_PACKAGE_FILE_NAME "Morvane-${PROJECT_VERSION}-${MORVANE_PACKAGE_ARCH}")
  # Per generator: the setup program is Morvane-<version>-win32-setup.exe (or -win64-).
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingGenerator.cmake)

  # The setup program. CPack's own template installs for all users and asks
  # for administrator rights; the one here installs for the current user only.
  set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Morvane)        # $LOCALAPPDATA\Programs\Morvane
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Morvane)     # ...\CurrentVersion\Uninstall\Morvane
  set(CPACK_NSIS_PACKAGE_NAME Morvane)
  set(CPACK_NSIS_DISPLAY_NAME Morvane)
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/morvane.ico)
  # The finish pages' picture, drawn from the icon (the Modern UI's own would show).
  find_program(MORVANE_PYTHON3 python3 HINTS /usr/bin REQUIRED)
  set(finish_icon ${PROJECT_SOURCE_DIR}/resources/icons/hicolor/128x128/apps/morvane.png)
  set(CPACK_MORVANE_FINISH_PICTURE ${CMAKE_CURRENT_BINARY_DIR}/finish-page.bmp)
  execute_process(COMMAND ${MORVANE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/finish_picture.py
                          ${finish_icon} ${CPACK_MORVANE_FINISH_PICTURE} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${finish_icon} ${CMAKE_CURRENT_LIST_DIR}/finish_picture.py)
  set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
  # The executable the shortcut and the registration name; the version as the
  # four numbers of a Windows version block.
  set(CPACK_MORVANE_EXECUTABLE Morvane.exe)
  set(CPACK_MORVANE_FILE_VERSION
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_NAME morvane)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # morvane_1.0.0_amd64.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the executable links (dpkg-shlibdeps, from dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # Debian's changelog of a package without a Debian revision: changelog.gz in
  # the package's documentation folder, signed by the maintainer, compressed
  # without the file's name and time.
  morvane_configure_gzipped(${PROJECT_SOURCE_DIR}/resources/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog)
  include(GNUInstallDirs)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morvane)
endif()

include(CPack)
