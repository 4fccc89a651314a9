# The Windows configuration, cross-compiled with mingw-w64: the libraries
# that are plain C++ and build for Windows (with a Windows file beside a
# POSIX one where the system differs), and their GoogleTest suites, which
# ctest runs through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
#
# Not built for Windows yet: what still needs porting to the system's own
# interfaces (the windows) and the libraries built on it. The settings
# store is built, in the registry, the socket layer, on Windows Sockets,
# starting programs, on CreateProcess and job objects, and the batch runner,
# on cmd.exe.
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
# The batch runner (orvane-batrun.exe: each line through cmd.exe).
add_subdirectory(batrun)
# The shipped definition files beside the programs, as on Linux.
add_subdirectory(data)
add_subdirectory(tests/windows)
# The stand-in compiler, BSPC and game as Windows programs, in the bin folder.
add_subdirectory(tests/standins)
