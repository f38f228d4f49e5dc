# `cpack -G TGZ` in a Release build: the stripped program, its manual page, the README and the
# licence. The Debian package is built the distribution's way, from debian/.
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "the Korvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_GENERATOR TGZ)
set(CPACK_STRIP_FILES ON)
if(KORVANE_HOST STREQUAL "win32")
    # The windows build packs a ZIP instead, which unpacks to one folder: korvane.exe, the README,
    # the licence and the manual page as text, for a system without a manual page reader.
    set(KORVANE_MANUAL_TEXT ${PROJECT_BINARY_DIR}/korvane-manual.txt)
    add_custom_command(OUTPUT ${KORVANE_MANUAL_TEXT}
                       COMMAND ${CMAKE_COMMAND} -DPAGE=${PROJECT_BINARY_DIR}/korvane.1
                               -DTEXT=${KORVANE_MANUAL_TEXT}
                               -P ${PROJECT_SOURCE_DIR}/cmake/ManualText.cmake
                       DEPENDS ${PROJECT_BINARY_DIR}/korvane.1
                               ${PROJECT_SOURCE_DIR}/cmake/ManualText.cmake
                       COMMENT "Rendering the manual page as text")
    add_custom_target(korvane_manual_text ALL DEPENDS ${KORVANE_MANUAL_TEXT})
    install(TARGETS korvane RUNTIME DESTINATION . COMPONENT windows)
    install(FILES README.md DESTINATION . RENAME README.txt COMPONENT windows)
    install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT windows)
    install(FILES ${KORVANE_MANUAL_TEXT} DESTINATION . COMPONENT windows)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_COMPONENTS_ALL windows)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
include(CPack)
