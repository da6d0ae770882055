# Test programs. Every test program is a Windows executable that CTest runs through
# CMAKE_CROSSCOMPILING_EMULATOR (scripts/wine-run). Tests labelled `gui` need an X display: they run
# as `scripts/with-xvfb scripts/wine-run PROGRAM`, so each has an Xvfb of its own for its duration.
# That needs no fixture and no shared state, works with ctest -j, and a GUI test run alone
# (ctest -R name) has its display too. Wine opens the X display per process: the wineserver, Wine's
# services and its desktop process, started once by scripts/wine-env, serve GUI tests on any display.
#
#   vantrel_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ARGS <args...>]
#                    [LABELS <labels...>] [TIMEOUT <seconds>] [NO_MAIN])
#       Builds test program <name> from SOURCES, linked with LIBS, GoogleTest, GoogleMock and
#       gtest_main (unless NO_MAIN: the sources define main), and registers the CTest test <name>.
#
#   vantrel_add_test_run(<test name> TARGET <program> [ARGS <args...>] [LABELS <labels...>]
#                        [TIMEOUT <seconds>])
#       Registers one more CTest test that runs an existing test program, e.g. with a gtest filter
#       so that one program's GUI cases carry the `gui` label.
include_guard(GLOBAL)

set(VANTREL_WITH_XVFB "${CMAKE_CURRENT_LIST_DIR}/../scripts/with-xvfb")
get_filename_component(VANTREL_WITH_XVFB "${VANTREL_WITH_XVFB}" ABSOLUTE)
set(VANTREL_TEST_TIMEOUT 60 CACHE STRING "Default CTest timeout of a test program, in seconds")

function(vantrel_add_test_run test_name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TARGET;TIMEOUT" "ARGS;LABELS")
    if(NOT arg_TARGET)
        message(FATAL_ERROR "vantrel_add_test_run(${test_name}): TARGET is required")
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT ${VANTREL_TEST_TIMEOUT})
    endif()
    if("gui" IN_LIST arg_LABELS)
        # A command that is not a target gets no emulator: name it here.
        add_test(NAME ${test_name}
            COMMAND "${VANTREL_WITH_XVFB}" ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${arg_TARGET}>
                    ${arg_ARGS})
    else()
        add_test(NAME ${test_name} COMMAND ${arg_TARGET} ${arg_ARGS})
    endif()
    set_tests_properties(${test_name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    if(arg_LABELS)
        set_tests_properties(${test_name} PROPERTIES LABELS "${arg_LABELS}")
    endif()
endfunction()

function(vantrel_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_MAIN" "TIMEOUT" "SOURCES;LIBS;ARGS;LABELS")
    if(NOT arg_SOURCES)
        message(FATAL_ERROR "vantrel_add_test(${name}): SOURCES is required")
    endif()
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock GTest::gtest)
    # Test programs under tests/ share the precompiled header of vantrel_test_support (tests/CMakeLists.txt).
    if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests(/|$)" AND TARGET vantrel_test_support)
        target_precompile_headers(${name} REUSE_FROM vantrel_test_support)
    endif()
    if(NOT arg_NO_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set(run_options ARGS ${arg_ARGS} LABELS ${arg_LABELS})
    if(arg_TIMEOUT)
        list(APPEND run_options TIMEOUT ${arg_TIMEOUT})
    endif()
    vantrel_add_test_run(${name} TARGET ${name} ${run_options})
endfunction()

# Every program in the build imports only Windows' own DLLs (the runtime is linked statically).
function(vantrel_add_import_check)
    get_filename_component(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/check-imports.sh" ABSOLUTE)
    add_test(NAME imports_only_system_dlls COMMAND "${script}" "${CMAKE_BINARY_DIR}")
    set_tests_properties(imports_only_system_dlls PROPERTIES TIMEOUT 60)
endfunction()

# No source file includes a header of a layer above its own (docs/architecture.md draws the layers).
function(vantrel_add_layer_check)
    get_filename_component(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/check-layers.sh" ABSOLUTE)
    add_test(NAME layers_include_downward COMMAND "${script}" "${PROJECT_SOURCE_DIR}/src")
    set_tests_properties(layers_include_downward PROPERTIES TIMEOUT 60)
endfunction()
