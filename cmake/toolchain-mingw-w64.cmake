# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64), tests run under
# wine. The compilers of the posix thread model: the program has one thread, but GoogleTest's
# Windows side needs std::mutex and std::condition_variable, which GCC 12's win32 thread model
# lacks. Linked statically, its thread library goes into the .exe too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVANE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Statically linked, so korvane.exe and the test programs run without any DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here run under wine, in a prefix of their own, from C:\ (see cmake/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run --from-system-drive)

# The C runtime calls timegm, which the tests' shared helpers use, _mkgmtime.
set(CMAKE_CXX_FLAGS_INIT "-Dtimegm=_mkgmtime")
