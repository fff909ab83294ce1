# The project's CMake helpers, included by the top-level CMakeLists.txt.

# The Windows build's kind, in its packages' names: win32 or win64. The
# executable's machine type follows: i386 or amd64.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(MORVANE_PACKAGE_ARCH win64)
  set(MORVANE_MACHINE amd64)
elseif(WIN32)
  set(MORVANE_PACKAGE_ARCH win32)
  set(MORVANE_MACHINE i386)
endif()

# No build folder in what the compiler writes (debug information, file names
# in messages): the same source gives the same bytes wherever it is built. The
# build folder's map comes last, as it is the more specific when it lies in the
# source folder, and the last match wins.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
# Nor a link time in a Windows executable's header.
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# Warnings for the project's own code, as an interface target: those both
# compilers know, then each compiler's own, so that neither is handed an option
# it does not know (clang warns of those, and -Werror fails the build).
# -Wuseless-cast is left out: the casts it names are there for the other
# platforms, where the types differ (a DWORD, a qsizetype, a 32-bit size_t).
set(MORVANE_WARNINGS
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast -Wcast-align -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough -Wsuggest-override -Werror)
set(MORVANE_GCC_WARNINGS
  -Wduplicated-cond -Wduplicated-branches -Wlogical-op
  # GCC 12 reports std::basic_string's own members as maybe uninitialized.
  -Wno-maybe-uninitialized)
set(MORVANE_CLANG_WARNINGS)
add_library(morvane_warnings INTERFACE)
add_library(morvane::warnings ALIAS morvane_warnings)
target_compile_options(morvane_warnings INTERFACE ${MORVANE_WARNINGS}
  "$<$<CXX_COMPILER_ID:GNU>:${MORVANE_GCC_WARNINGS}>"
  "$<$<CXX_COMPILER_ID:Clang>:${MORVANE_CLANG_WARNINGS}>")

# The sanitizers of MORVANE_SANITIZERS, as an interface target. A check stops
# the program at its first report, so that a test cannot pass over one.
# fuzzer-no-link only instruments; the fuzz targets link libFuzzer themselves.
add_library(morvane_sanitizers INTERFACE)
add_library(morvane::sanitizers ALIAS morvane_sanitizers)
if(MORVANE_SANITIZERS)
  list(JOIN MORVANE_SANITIZERS "," compiled)
  set(linked ${MORVANE_SANITIZERS})
  list(REMOVE_ITEM linked fuzzer-no-link)
  list(JOIN linked "," linked)
  target_compile_options(morvane_sanitizers INTERFACE -fsanitize=${compiled} -fno-omit-frame-pointer
    $<$<NOT:$<IN_LIST:thread,${MORVANE_SANITIZERS}>>:-fno-sanitize-recover=all>)
  target_link_options(morvane_sanitizers INTERFACE -fsanitize=${linked})
endif()

# morvane_include_root(TARGET <PUBLIC|INTERFACE> FOLDER...)
# TARGET's headers are included as "FOLDER/x.h" (platform/rtl/stopwatch.h, say):
# its include root holds only its own FOLDERs (links into the source tree), so
# code that links it sees those and nothing else of the tree. Platform code
# cannot include the program's files.
function(morvane_include_root TARGET SCOPE)
  set(root ${CMAKE_BINARY_DIR}/include/${TARGET})
  foreach(folder IN LISTS ARGN)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${TARGET} ${SCOPE} ${root})
endfunction()

# morvane_configure_gzipped(INPUT OUTPUT)
# Configures INPUT (@VAR@ only) into OUTPUT and compresses it to OUTPUT.gz as
# Debian wants: gzip -9 without the file's name and time, so that the same
# source gives the same bytes.
function(morvane_configure_gzipped INPUT OUTPUT)
  find_program(MORVANE_GZIP gzip REQUIRED)
  configure_file(${INPUT} ${OUTPUT} @ONLY)
  execute_process(COMMAND ${MORVANE_GZIP} -9nc ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# morvane_windows_resources(TARGET)
# Compiles the executable's resources (manifest, version block, icon) into
# TARGET. windres reads the manifest and icon itself: a change to either
# compiles the resources again.
function(morvane_windows_resources TARGET)
  set(rc ${PROJECT_SOURCE_DIR}/resources/Morvane.rc)
  target_sources(${TARGET} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES
    OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/resources/morvane.manifest;${PROJECT_SOURCE_DIR}/resources/morvane.ico")
endfunction()

# morvane_python_test(NAME SCRIPT LABEL <label> [ARGS <arguments...>]
#                     [PATHS <folders...>] [PROPERTIES <test properties...>])
# A test that runs the Python script SCRIPT (from the current source folder)
# with Debian's interpreter and its standard library: the modules of PATHS
# importable, and no bytecode written beside the sources, by it or by the
# Python programs it starts.
function(morvane_python_test NAME SCRIPT)
  cmake_parse_arguments(ARG "" "LABEL" "ARGS;PATHS;PROPERTIES" ${ARGN})
  find_program(MORVANE_PYTHON3 python3 HINTS /usr/bin REQUIRED)
  get_filename_component(script ${SCRIPT} ABSOLUTE)
  list(JOIN ARG_PATHS ":" path)
  add_test(NAME ${NAME} COMMAND ${MORVANE_PYTHON3} -B ${script} ${ARG_ARGS})
  set_tests_properties(${NAME} PROPERTIES LABELS ${ARG_LABEL}
    ENVIRONMENT "PYTHONPATH=${path};PYTHONDONTWRITEBYTECODE=1" ${ARG_PROPERTIES})
endfunction()
