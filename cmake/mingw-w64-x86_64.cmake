# Cross-compilation to 64-bit Windows with Debian's mingw-w64 (posix thread model: GCC's win32 model
# has no std::thread/std::mutex and GoogleTest does not build with it). Everything is linked
# statically, so the programs import only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw_triple}-windres)
set(CMAKE_AR ${_mingw_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT DEFINED CMAKE_CXX_STANDARD)
    set(CMAKE_CXX_STANDARD 17)
endif()
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# -municode (wWinMain/wmain entry) is per target: test programs keep the narrow main of gtest_main.
# See vantrel_win32_app() in cmake/VantrelDeps.cmake.

# Static libraries built by scripts/bootstrap.sh. VANTREL_DEPS_PREFIX may point elsewhere.
get_filename_component(_vantrel_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT VANTREL_DEPS_PREFIX)
    if(DEFINED ENV{VANTREL_DEPS_PREFIX})
        set(VANTREL_DEPS_PREFIX "$ENV{VANTREL_DEPS_PREFIX}")
    else()
        set(VANTREL_DEPS_PREFIX "${_vantrel_root}/build/deps/mingw")
    endif()
endif()
set(VANTREL_DEPS_PREFIX "${VANTREL_DEPS_PREFIX}" CACHE PATH "Prefix of the static mingw dependencies")
# try_compile projects get the variable too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTREL_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH "${VANTREL_DEPS_PREFIX}" /usr/${_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest (and add_custom_command of built tools) run Windows programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${_vantrel_root}/scripts/wine-run")
