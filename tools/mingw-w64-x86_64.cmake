# Cross-builds the Windows target (x86-64) with Debian's mingw-w64 compilers
# and runs what it builds under Wine:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake
# Tests and test discovery start the .exe through Wine; give them the
# environment of tools/lib/wine.sh (its private prefix and Korean locale).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TAPDECK_MINGW_TRIPLET x86_64-w64-mingw32)

# The posix-threads compilers: std::thread and std::mutex need them (the
# win32-threads ones leave those out).
set(CMAKE_C_COMPILER ${TAPDECK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAPDECK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TAPDECK_MINGW_TRIPLET}-windres)

# Headers and libraries from the mingw-w64 tree only; tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TAPDECK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Sources are UTF-8; narrow literals stay UTF-8 and wide ones (wchar_t is 16
# bits here) become UTF-16, the same as u"" literals.
set(CMAKE_C_FLAGS_INIT "-finput-charset=UTF-8 -fexec-charset=UTF-8")
set(CMAKE_CXX_FLAGS_INIT "-finput-charset=UTF-8 -fexec-charset=UTF-8 -fwide-exec-charset=UTF-16LE")
# Resource scripts are UTF-8 too; without this windres reads them in its
# default code page and garbles Korean strings.
set(CMAKE_RC_FLAGS_INIT "-c 65001")

# A static runtime (libgcc, libstdc++, winpthread): the .exe needs no DLL
# beside it, only the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and gtest_discover_tests run the .exe through the 64-bit Wine loader
# itself; Debian's `wine` wrapper would do the same but warns about the
# missing 32-bit half on every start.
find_program(TAPDECK_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TAPDECK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAPDECK_WINE})
elseif(NOT CMAKE_IN_TRY_COMPILE)
  message(WARNING "No Wine found (Debian: wine64): the build works, its tests cannot run")
endif()
