# Checks the configured manual page with one tool, as a test:
#   cmake -DTOOL=mandoc|man -DPAGE=<file> -P CheckManualPage.cmake
# mandoc's lint must report nothing, down to style level (lines over 80 bytes among them), and
# man must format the page without a warning at the usual width. Without the tool, the test is skipped ("SKIPPED:" says why).
find_program(program ${TOOL})
if(NOT program)
    message("SKIPPED: ${TOOL} is not installed here")
    return()
endif()
# The page is checked as it reads in the plain UTF-8 locale, whatever the caller's language.
set(environment LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat)
if(TOOL STREQUAL "mandoc")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                            ${program} -Tlint -W all ${PAGE}
                    OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE status)
else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                            ${program} --warnings -l ${PAGE}
                    OUTPUT_QUIET ERROR_VARIABLE report RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0 OR NOT report STREQUAL "")
    message(FATAL_ERROR "${TOOL} on ${PAGE} (exit ${status}):\n${report}")
endif()
