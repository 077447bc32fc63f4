# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix thread model, which gives
# std::thread and std::mutex). Used by scripts/build-windows.
#
# VEMORA_WINDOWS_DEPS names the prefix holding libjpeg, libpng and libebur128 built for the
# target; it is searched like the MinGW system folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEMORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VEMORA_MINGW_TRIPLE}-windres)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEMORA_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${VEMORA_MINGW_TRIPLE} ${VEMORA_WINDOWS_DEPS})

# Programs run on the build machine; libraries and headers come from the target's folders only.
# Packages are looked for in both, which finds Debian's JUCE (its CMake files are host files
# describing module sources, the same for every target).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Wine runs the cross-built test programs.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
