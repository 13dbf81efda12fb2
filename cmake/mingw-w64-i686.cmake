# Cross-builds the 32-bit Windows DLL with Debian's MinGW-w64 (posix threads
# variant) and runs what it builds under Wine.
#
# Third-party libraries for this target (tinyxml2, GoogleTest) are built with
# this same file into VIRODU_WINDOWS_DEPS (tools/windows/test.sh does that);
# find_package looks only there and in the MinGW sysroot, never in the host's
# /usr, whose libraries are Linux ones.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VIRODU_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VIRODU_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VIRODU_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VIRODU_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VIRODU_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VIRODU_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(DEFINED ENV{VIRODU_WINDOWS_DEPS})
  set(VIRODU_WINDOWS_DEPS "$ENV{VIRODU_WINDOWS_DEPS}")
else()
  get_filename_component(VIRODU_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix" ABSOLUTE)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${VIRODU_MINGW_TRIPLE} "${VIRODU_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One runtime for the plug-in and every program that loads it: libgcc,
# libstdc++ and winpthread are linked statically into each module, so none of
# them needs a MinGW DLL beside it, and all of them allocate from the one
# msvcrt.dll heap that std::string and std::function rely on when they cross
# the module boundary. Only system DLLs remain as imports.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine: the wrapper keeps Wine's own chatter off the
# output and uses the run's prefix.
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/windows/wine-run.sh" ABSOLUTE)
