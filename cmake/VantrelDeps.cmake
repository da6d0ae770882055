# Imported targets for the static mingw-w64 libraries that scripts/bootstrap.sh builds into
# VANTREL_DEPS_PREFIX (build/deps/mingw by default):
#   deps::expat        expat 2.5.0 (XML_STATIC, DTD support and entity-expansion protection on)
#   deps::sigc         libsigc++ 3.6.0
#   GTest::gtest, GTest::gtest_main, GTest::gmock, GTest::gmock_main   GoogleTest/GMock 1.12.1
# All are GLOBAL, so any subdirectory can link them.
include_guard(GLOBAL)

if(NOT VANTREL_DEPS_PREFIX OR NOT EXISTS "${VANTREL_DEPS_PREFIX}/lib")
    message(FATAL_ERROR
        "No dependency prefix at '${VANTREL_DEPS_PREFIX}': run scripts/bootstrap.sh and configure with "
        "the mingw preset (cmake --preset mingw).")
endif()

# The prefix is searched directly: NO_CMAKE_FIND_ROOT_PATH keeps it from being re-rooted.
set(_vantrel_deps_find NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

find_package(expat 2.5.0 EXACT CONFIG REQUIRED PATHS "${VANTREL_DEPS_PREFIX}" ${_vantrel_deps_find})
set_target_properties(expat::expat PROPERTIES IMPORTED_GLOBAL TRUE)
add_library(deps::expat INTERFACE IMPORTED GLOBAL)
target_link_libraries(deps::expat INTERFACE expat::expat)

find_path(VANTREL_SIGC_INCLUDE_DIR sigc++/sigc++.h
    PATHS "${VANTREL_DEPS_PREFIX}/include/sigc++-3.0" ${_vantrel_deps_find})
find_path(VANTREL_SIGC_CONFIG_DIR sigc++config.h
    PATHS "${VANTREL_DEPS_PREFIX}/lib/sigc++-3.0/include" ${_vantrel_deps_find})
find_library(VANTREL_SIGC_LIBRARY NAMES libsigc-3.0.a sigc-3.0
    PATHS "${VANTREL_DEPS_PREFIX}/lib" ${_vantrel_deps_find})
if(NOT VANTREL_SIGC_INCLUDE_DIR OR NOT VANTREL_SIGC_CONFIG_DIR OR NOT VANTREL_SIGC_LIBRARY)
    message(FATAL_ERROR "libsigc++ 3 not found in ${VANTREL_DEPS_PREFIX}: run scripts/bootstrap.sh")
endif()
add_library(deps::sigc STATIC IMPORTED GLOBAL)
set_target_properties(deps::sigc PROPERTIES
    IMPORTED_LOCATION "${VANTREL_SIGC_LIBRARY}"
    IMPORTED_LINK_INTERFACE_LANGUAGES CXX
    INTERFACE_INCLUDE_DIRECTORIES "${VANTREL_SIGC_INCLUDE_DIR};${VANTREL_SIGC_CONFIG_DIR}"
    # Selects the static (non-dllimport) declarations where the header distinguishes them (MSVC).
    INTERFACE_COMPILE_DEFINITIONS LIBSIGCXX_STATIC
    INTERFACE_COMPILE_FEATURES cxx_std_17)

find_package(GTest 1.12.1 EXACT CONFIG REQUIRED PATHS "${VANTREL_DEPS_PREFIX}" ${_vantrel_deps_find})
foreach(_target GTest::gtest GTest::gtest_main GTest::gmock GTest::gmock_main)
    set_target_properties(${_target} PROPERTIES IMPORTED_GLOBAL TRUE)
endforeach()

# vantrel_win32_gui_program(<target>): a GUI-subsystem program whose entry point is wWinMain.
function(vantrel_win32_gui_program target)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    target_compile_options(${target} PRIVATE -municode)
    target_link_options(${target} PRIVATE -municode)
endfunction()
