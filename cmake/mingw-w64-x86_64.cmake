# Cross-building tidewell.exe for 64-bit Windows on Debian with MinGW-w64
# (package mingw-w64), with the runtime linked in so that the .exe runs
# alone, and its tests run under Wine (package wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIDEWELL_MINGW x86_64-w64-mingw32)
# The POSIX thread model, where Debian has it, for GoogleTest's sake.
# GoogleTest's project asks for C as well.
find_program(TIDEWELL_MINGW_CXX NAMES ${TIDEWELL_MINGW}-g++-posix ${TIDEWELL_MINGW}-g++
             REQUIRED)
find_program(TIDEWELL_MINGW_CC NAMES ${TIDEWELL_MINGW}-gcc-posix ${TIDEWELL_MINGW}-gcc
             REQUIRED)
set(CMAKE_CXX_COMPILER ${TIDEWELL_MINGW_CXX})
set(CMAKE_C_COMPILER ${TIDEWELL_MINGW_CC})
set(CMAKE_RC_COMPILER ${TIDEWELL_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TIDEWELL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under Wine, quietly, in a throwaway prefix of the build tree.
find_program(TIDEWELL_WINE NAMES wine wine64)
if(TIDEWELL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
      WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix ${TIDEWELL_WINE})
endif()
