# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the posix flavour: the win32 one has no
# std::thread or std::mutex), linked statically into one .exe that needs no DLL. Programs built
# here run under Wine: in the tests, and in the steps of a build that run what it built.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DPIKO_WINDOWS_DEPS=<prefix> ...
#
# PIKO_WINDOWS_DEPS is where scripts/build-windows.sh installs the dependencies it cross-builds
# (libarchive, xz, bzip2, zstd, ICU, GoogleTest); Debian's own MinGW zlib is found beside the
# compiler.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PIKO_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${PIKO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PIKO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PIKO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${PIKO_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${PIKO_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")

set(PIKO_WINDOWS_DEPS "" CACHE PATH "Prefix of the dependencies cross-built for Windows")
# The toolchain file is read again for every check CMake compiles; the cache is not there then.
if(PIKO_WINDOWS_DEPS)
  set(ENV{PIKO_WINDOWS_DEPS} "${PIKO_WINDOWS_DEPS}")
elseif(DEFINED ENV{PIKO_WINDOWS_DEPS})
  set(PIKO_WINDOWS_DEPS "$ENV{PIKO_WINDOWS_DEPS}")
endif()
set(PIKO_WINE_STATE "${CMAKE_BINARY_DIR}/wine" CACHE PATH
  "Where the build's Wine prefix and generated locale are kept")
set(CMAKE_FIND_ROOT_PATH /usr/${PIKO_MINGW_TRIPLE} ${PIKO_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The C and C++ runtimes and winpthread inside the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# What the build runs (the tests, and GoogleTest's listing of them) runs under Wine, in a prefix
# of the build's own, with a Japanese locale, as on the Windows machines the program is for.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${PIKO_WINE_STATE}")
