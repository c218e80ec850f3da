# Cross-compiling the Windows player with Debian's MinGW-w64 (the POSIX thread model, which has
# std::thread and std::mutex; the plain compiler name may point at the win32 one).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LS_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LS_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW tree and the folders named in CMAKE_PREFIX_PATH
# (libjpeg-turbo built for Windows); programs run on the build machine come from its own.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${LS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
