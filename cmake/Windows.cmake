# The Windows configuration, cross-compiled with mingw-w64: the libraries
# that are plain C++ and build for Windows (with a Windows file beside a
# POSIX one where the system differs), and their GoogleTest suites, which
# ctest runs through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
#
# Not built for Windows yet: what still needs porting to the system's own
# interfaces (starting programs, the batch runner) and the libraries and
# programs built on it. The settings store is built, in the registry, the
# socket layer, on Windows Sockets, and the windows that link neither.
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

# Whether starting programs and the program folder (common/platform's
# Process and ProgramFolder) have their Windows form in this tree: both
# programs and the libraries that start programs link against them.
function(orvane_windows_platform_complete result)
  set(${result} FALSE PARENT_SCOPE)
  if(NOT TARGET common_platform)
    return()
  endif()
  get_target_property(sources common_platform SOURCES)
  list(FILTER sources INCLUDE REGEX "(^|/)(Process|ProgramFolder)([A-Z][A-Za-z]*)?\\.cpp$")
  set(found "")
  foreach(source ${sources})
    get_filename_component(name "${source}" NAME)
    string(REGEX MATCH "^(Process|ProgramFolder)" base "${name}")
    list(APPEND found ${base})
  endforeach()
  list(REMOVE_DUPLICATES found)
  list(LENGTH found count)
  if(count EQUAL 2)
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()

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
# Orvane's windows and Orvane.exe: once the parts they link have their
# Windows form (starting programs and the program folder in common/platform,
# the batch runner, the frontend cores that still call POSIX). Each of those
# parts brings a *Windows*.cpp file of its own; when they are all in the
# tree they are built, looked at anew at each configure (ORVANE_WINDOWS_ORVANE
# set to ON or OFF decides by hand instead).
orvane_windows_platform_complete(orvane_platform_complete)
set(orvane_windows_parts_in ${orvane_platform_complete})
foreach(part batrun frontend/incremental frontend/cli frontend/buildqueue frontend/logging)
  file(GLOB part_windows_files ${PROJECT_SOURCE_DIR}/${part}/*Windows*.cpp)
  if(NOT part_windows_files)
    set(orvane_windows_parts_in FALSE)
  endif()
endforeach()
set(ORVANE_WINDOWS_ORVANE "" CACHE STRING
  "Build Orvane's windows and Orvane.exe for Windows: ON, OFF, or empty to build them once their parts are in")
if(ORVANE_WINDOWS_ORVANE STREQUAL "")
  set(orvane_windows_orvane ${orvane_windows_parts_in})
else()
  set(orvane_windows_orvane ${ORVANE_WINDOWS_ORVANE})
endif()
if(orvane_windows_orvane AND NOT TARGET common_report)
  add_subdirectory(common/report)
endif()
add_subdirectory(frontend)
# The windows and the programs: Qt's window modules, Harkpost (its window,
# the session log, the connection drain) and Orvane's window libraries.
# Each program is a `windows` (GUI) subsystem executable, linked once every
# library under it has its Windows form (orvane_windows_platform_complete).
add_subdirectory(listener)
if(orvane_windows_orvane AND NOT TARGET orvane-batrun)
  add_subdirectory(batrun)
endif()
# The shipped definition files beside the programs, as on Linux.
add_subdirectory(data)
add_subdirectory(tests/windows)

# The programs tools/windows.sh packs: whichever of them link in this tree
# (Harkpost.exe, Orvane.exe, the batch runner), built by one target.
add_custom_target(windows-programs)
foreach(program harkpost harkpost-console orvane orvane-console orvane-batrun)
  if(TARGET ${program})
    add_dependencies(windows-programs ${program})
  endif()
endforeach()
