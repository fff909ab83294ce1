# CPack's External generator runs this with the install rules' files staged in
# CPACK_TEMPORARY_DIRECTORY: the Windows Installer package from them. (The
# generator also leaves its description of the staged project, a .json file,
# beside the packages.)
set(msi ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
execute_process(
  COMMAND ${CPACK_MORVANE_PYTHON3} ${CPACK_MORVANE_MAKE_MSI} ${CPACK_MORVANE_WXS} ${CPACK_TEMPORARY_DIRECTORY}
          ${CPACK_MORVANE_ICON} ${CPACK_MORVANE_CHECKS_DLL} ${CPACK_PACKAGE_VERSION} ${CPACK_MORVANE_PACKAGE_ARCH} ${msi}
  COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
