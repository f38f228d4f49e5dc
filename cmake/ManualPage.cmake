# The manual page takes the project's version from project(); it is installed compressed, as
# Debian's policy wants it, where gzip is found (-n: the same bytes in every build).
configure_file(${PROJECT_SOURCE_DIR}/doc/korvane.1.in ${PROJECT_BINARY_DIR}/korvane.1 @ONLY)
find_program(KORVANE_GZIP gzip)
mark_as_advanced(KORVANE_GZIP)
set(KORVANE_MANUAL ${PROJECT_BINARY_DIR}/korvane.1)
if(KORVANE_GZIP)
    execute_process(COMMAND ${KORVANE_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/korvane.1
                    OUTPUT_FILE ${PROJECT_BINARY_DIR}/korvane.1.gz
                    RESULT_VARIABLE compressed)
    if(compressed EQUAL 0)
        set(KORVANE_MANUAL ${PROJECT_BINARY_DIR}/korvane.1.gz)
    endif()
endif()
install(FILES ${KORVANE_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
