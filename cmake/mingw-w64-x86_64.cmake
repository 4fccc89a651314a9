# Cross-compiling for 64-bit Windows with Debian's mingw-w64 GCC, posix
# thread model (std::thread, std::mutex). Used to build Qt for Windows from
# source (tools/windows-env.sh); that Qt's qt-cmake then loads a copy of it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(ORVANE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER /usr/bin/${ORVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${ORVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${ORVANE_MINGW_PREFIX}-windres)
# Libraries, headers and packages from the mingw sysroot only; programs
# (moc, rcc, uic) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
