# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix thread
# variant: GoogleTest and the program's own code use std::mutex/std::thread).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#         -DCMAKE_PROJECT_INCLUDE=cmake/StaticLibrariesOnly.cmake
#         -DCMAKE_PREFIX_PATH=<third-party prefix> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HESLOVNA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HESLOVNA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HESLOVNA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${HESLOVNA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${HESLOVNA_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${HESLOVNA_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries come only from the mingw-w64 sysroot and the
# prefixes named in CMAKE_PREFIX_PATH (never the build machine's /usr/include,
# which some find modules name outright); programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${HESLOVNA_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry the compiler's runtime (libstdc++, libgcc, winpthread)
# inside, so that they need no DLL beyond Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
