# Cross-builds Tarnwick for 64-bit Windows with Debian's mingw-w64 (posix
# threads, so std::thread works) and runs the results under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

# Only the mingw sysroot and the folders handed in by the build script are
# searched: headers and libraries of the Linux machine must never leak in.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix} ${TARNWICK_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static linking: the programs then need no mingw DLLs beside them (without
# them wine and Windows end the program before main, with exit code 53).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Windows programs are run, by ctest and by test discovery, through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/wine-run)
