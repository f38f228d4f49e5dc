# Checks that each host's manual page says only what is true on that host, as a test:
#   cmake -DLINUX_PAGE=<korvane-linux.1> -DWINDOWS=<korvane-win32.1> -DTEXT=<scratch file>
#         -P CheckManualHosts.cmake
# The Windows page is checked as the ZIP ships it, rendered as text (ManualText.cmake).
execute_process(COMMAND ${CMAKE_COMMAND} -DPAGE=${WINDOWS} -DTEXT=${TEXT}
                        -P ${CMAKE_CURRENT_LIST_DIR}/ManualText.cmake
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot render ${WINDOWS} as text")
endif()
file(READ ${TEXT} windows)
file(READ ${LINUX_PAGE} linux)

# What holds on Linux only: the shell's ways, the host's paths and names, signals, variables.
set(linux_only "$?" "'*" "~/" "find ." "xargs" "shell" "HOST PATHS" "root is" "beginning with"
    "FIFO" "inode" "symbolic link" "SIG" "TERM" "LC_" "LANG" "TZ" "Debian" "/usr" "/home")
# What holds on Windows only.
set(windows_only "%ERRORLEVEL%" "errorlevel 1" "Ctrl+C" "dir /x" "korvane.exe" "LICENSE.txt"
    "Windows")
set(faults "")
foreach(thing IN LISTS linux_only)
    string(FIND "${windows}" "${thing}" at)
    if(at GREATER -1)
        string(APPEND faults "the Windows text holds \"${thing}\"\n")
    endif()
endforeach()
foreach(thing IN LISTS windows_only)
    string(FIND "${linux}" "${thing}" at)
    if(at GREATER -1)
        string(APPEND faults "the Linux page holds \"${thing}\"\n")
    endif()
endforeach()
# Each host's own lines are there at all.
foreach(pair "windows;%ERRORLEVEL%" "linux;$?")
    list(GET pair 0 page)
    list(GET pair 1 thing)
    string(FIND "${${page}}" "${thing}" at)
    if(at EQUAL -1)
        string(APPEND faults "the ${page} page lacks \"${thing}\"\n")
    endif()
endforeach()
if(NOT faults STREQUAL "")
    message(FATAL_ERROR "${faults}")
endif()
