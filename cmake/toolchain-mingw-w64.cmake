# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix thread model, needed for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(FERRIN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FERRIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FERRIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${FERRIN_MINGW_PREFIX}-windres)

# Libraries and headers come from the MinGW sysroot (plus folders given in CMAKE_PREFIX_PATH, such as
# the locally built image libraries); build tools such as juceaide keep coming from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${FERRIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
