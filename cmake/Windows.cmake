# The Windows configuration, cross-compiled with mingw-w64: both programs,
# the batch runner and the stand-in tools from the same sources (with a
# Windows file beside a POSIX one where the system differs), and the test
# suites, which ctest runs through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
set(ORVANE_WINDOWS_CORES ON)

set(ORVANE_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ORVANE_BIN_DIR})

# Each program carries the compiler's runtime (libstdc++, libgcc,
# winpthread), so it runs without DLLs beside it.
add_link_options(-static)
# Windows' own headers: only what the code uses, and no min/max macros.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

find_package(Threads REQUIRED)

# The socket layer's Qt notification channel and its suite.
find_package(Qt6 REQUIRED COMPONENTS Core Test)
# The windows both programs show.
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets Network)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND CMAKE_CROSSCOMPILING)
  find_program(ORVANE_WINE wine)
  if(ORVANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANE_WINE})
  endif()
endif()

# GoogleTest from Debian's sources, built for Windows with the rest.
set(ORVANE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for Windows")
if(NOT EXISTS ${ORVANE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${ORVANE_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
# GoogleTest's own code is built without the project's warning flags' -Werror.
set(orvane_compile_options "")
get_directory_property(orvane_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${ORVANE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${orvane_compile_options}")

enable_testing()

add_subdirectory(common)
add_subdirectory(frontend)
# Harkpost (its window, the session log, the connection drain).
add_subdirectory(listener)
# The batch runner (orvane-batrun.exe: each line through cmd.exe).
add_subdirectory(batrun)
# The shipped definition files beside the programs, as on Linux.
add_subdirectory(data)
add_subdirectory(tests/windows)
# The stand-in compiler, BSPC and game as Windows programs, in the bin folder.
add_subdirectory(tests/standins)

# The programs tools/windows.sh packs, built by one target.
add_custom_target(windows-programs)
add_dependencies(windows-programs harkpost harkpost-console orvane orvane-console orvane-batrun)
