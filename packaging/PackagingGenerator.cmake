# Read by cpack once for each generator it runs (CPACK_PROJECT_CONFIG_FILE in
# Packaging.cmake). The packages' times, and the time that strip puts into a
# Windows executable, are SOURCE_DATE_EPOCH: when it is not set, the time of
# the source's last commit, so that one commit gives the same packages.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_MORVANE_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    # Not a Git checkout: a fixed time, the earliest that a .zip can hold.
    set(epoch 315532800)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
