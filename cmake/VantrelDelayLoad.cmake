# Delay-import libraries for the system DLLs that only dialogs, browsing, the About box, the logon task
# and the trace log's start-up report need: each DLL is loaded the first time one of its functions is
# called instead of at start-up. cmake/delayload/<dll>.def lists the functions the program calls.
#
#   vantrel_delay_load_library(<target> <dll>...)
#       Links <target> (INTERFACE of a library: everyone who links it) with the delay-import library of
#       each <dll>, ahead of the normal import libraries, which still serve functions not listed.
include_guard(GLOBAL)

find_program(VANTREL_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)

function(vantrel_delay_load_library target)
    foreach(dll ${ARGN})
        set(def "${PROJECT_SOURCE_DIR}/cmake/delayload/${dll}.def")
        set(lib "${CMAKE_BINARY_DIR}/delayload/lib${dll}_delay.a")
        add_custom_command(OUTPUT "${lib}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/delayload"
            COMMAND "${VANTREL_DLLTOOL}" --input-def "${def}" --output-delaylib "${lib}"
            DEPENDS "${def}"
            COMMENT "Delay-import library of ${dll}.dll"
            VERBATIM)
        add_custom_target(delayload_${dll} DEPENDS "${lib}")
        add_dependencies(${target} delayload_${dll})
        target_link_libraries(${target} PUBLIC "${lib}")
    endforeach()
endfunction()
