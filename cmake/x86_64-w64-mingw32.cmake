# Cross build for 64-bit Windows, for machines with more processors than a
# 32-bit process can use. Its arithmetic is SSE2, as the architecture has it.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MORVANE_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
