# `cpack -G DEB` and `cpack -G TGZ` in a Release build: the stripped program, its manual page
# and the README, with the metadata a Debian user expects; the package's dependencies are
# computed from the binary by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "Korvane maintainers")
set(CPACK_PACKAGE_CONTACT "Korvane maintainers <maintainers@users.noreply.c-seed-0f36d4c7.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description in lines a package tool shows as they are.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Korvane is a small archive utility in the manner of the DOS era. It walks"
       "the entry headers of a ZIP or ARC archive without extracting anything and"
       "sets the archive file's own date to that of its newest entry, for one"
       "archive or a whole wildcard at a time. It also tells whether an executable"
       "is a self-extracting ZIP archive. It never changes a file's contents.")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(KORVANE_HOST STREQUAL "win32")
    # The windows build packs a ZIP instead, which unpacks to one folder: korvane.exe, the README
    # and the manual page as text, for a system without a manual page reader.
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
    install(FILES ${KORVANE_MANUAL_TEXT} DESTINATION . COMPONENT windows)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_COMPONENTS_ALL windows)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
include(CPack)
