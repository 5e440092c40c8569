# Cross-compiling for 64-bit Windows with mingw-w64 (Debian's g++-mingw-w64-x86-64-posix).
# The posix thread model gives std::mutex and std::shared_mutex; everything is linked
# statically, so the library and the programs need no runtime DLLs beside them (regsvr32 fails
# without a message when a DLL the server depends on is missing).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SCOOP_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SCOOP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SCOOP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SCOOP_MINGW_PREFIX}-windres)
set(SCOOP_WIDL ${SCOOP_MINGW_PREFIX}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${SCOOP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
