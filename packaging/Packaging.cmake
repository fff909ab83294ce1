# The packages, made by CPack from the install rules (resources/CMakeLists.txt):
# a .deb on Linux (files under /usr); for Windows a .zip (a folder holding
# Morvane.exe and README.txt) and a Windows Installer package that installs the
# same files for the current user (morvane.wxs here, with the custom actions'
# DLL built from folder_checks.cpp). Included at the end of the top-level
# CMakeLists.txt.
#   cpack --config build/linux/CPackConfig.cmake -B build/packages
#   cpack --config build/windows/CPackConfig.cmake -B build/packages

# The address is reserved for examples: a package for others to install names
# a real maintainer here.
set(MORVANE_PACKAGE_MAINTAINER "Morvane developers <morvane@example.org>"
  CACHE STRING "The Maintainer field of the Debian package, and the signature of its changelog")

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

# The packages' times are the commit's (SOURCE_DATE_EPOCH, set at packaging
# time by PackagingGenerator.cmake): the same commit gives the same bytes.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingGenerator.cmake)
set(CPACK_MORVANE_SOURCE_DIR ${PROJECT_SOURCE_DIR})

if(WIN32)
  # The .zip from CPack's archive generator; the Windows Installer package from
  # the staged files, by wixl (make_msi.py, through CPack's External generator).
  set(CPACK_GENERATOR "ZIP;External")
  # MORVANE_PACKAGE_ARCH: win32 or win64 (cmake/Morvane.cmake). Both packages
  # install into the same folder under the same UpgradeCode: either replaces
  # the other.
  set(CPACK_PACKAGE_FILE_NAME "Morvane-${PROJECT_VERSION}-${MORVANE_PACKAGE_ARCH}")
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CPackMsi.cmake)
  find_program(MORVANE_PYTHON3 python3 HINTS /usr/bin REQUIRED)
  find_program(MORVANE_WIXL wixl REQUIRED)
  find_program(MORVANE_MSIBUILD msibuild REQUIRED)

  # The package's custom actions (folder_checks.cpp): a DLL of the package's
  # architecture that needs nothing but Windows, stripped, at a fixed path
  # for CPack. Not installed: Windows Installer runs it from the package.
  add_library(morvane_folder_checks MODULE ${CMAKE_CURRENT_LIST_DIR}/folder_checks.cpp)
  target_compile_definitions(morvane_folder_checks PRIVATE UNICODE _UNICODE)
  # Undecorated exports (the 32-bit build's would end in @4), no C++ run-time
  # DLLs, no symbols.
  target_link_options(morvane_folder_checks PRIVATE -static -s -Wl,--kill-at)
  target_link_libraries(morvane_folder_checks PRIVATE msi morvane::warnings)
  set_target_properties(morvane_folder_checks PROPERTIES PREFIX "" OUTPUT_NAME folder_checks
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  set(CPACK_MORVANE_CHECKS_DLL ${CMAKE_BINARY_DIR}/packaging/folder_checks.dll)

  set(CPACK_MORVANE_PYTHON3 ${MORVANE_PYTHON3})
  set(CPACK_MORVANE_MAKE_MSI ${CMAKE_CURRENT_LIST_DIR}/make_msi.py)
  set(CPACK_MORVANE_WXS ${CMAKE_CURRENT_LIST_DIR}/morvane.wxs)
  set(CPACK_MORVANE_ICON ${PROJECT_SOURCE_DIR}/resources/morvane.ico)
  set(CPACK_MORVANE_PACKAGE_ARCH ${MORVANE_PACKAGE_ARCH})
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
