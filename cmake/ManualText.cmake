# Renders the manual page as plain UTF-8 text, for a system without a manual page reader:
#   cmake -DPAGE=<korvane.1> -DTEXT=<output> -P ManualText.cmake
# groff, or mandoc and col, format it where they are installed, without the overstrikes of bold
# and underline and without hyphenation, which a text editor would show as they are. Without
# them, the page's own source is the text, which still reads.
find_program(groff groff)
find_program(mandoc mandoc)
find_program(col col)
set(environment ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8)
if(groff)
    execute_process(COMMAND ${environment} ${groff} -man -Tutf8 -P-cbou -rHY=0 ${PAGE}
                    OUTPUT_VARIABLE text RESULT_VARIABLE status)
elseif(mandoc AND col)
    execute_process(COMMAND ${environment} ${mandoc} -T utf8 ${PAGE}
                    COMMAND ${environment} ${col} -bx
                    OUTPUT_VARIABLE text RESULT_VARIABLE status)
else()
    file(READ ${PAGE} text)
    set(status 0)
endif()
if(NOT status EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "cannot render ${PAGE} as text (exit ${status})")
endif()
file(WRITE ${TEXT} "${text}")
