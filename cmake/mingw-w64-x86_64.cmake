# Cross-build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads variant, which
# has the whole C++20 library). Everything is linked statically: the program needs no DLL
# beyond Windows' own. Tests run under Wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HALVOK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HALVOK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HALVOK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${HALVOK_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HALVOK_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")  # a release carries no symbol table

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
