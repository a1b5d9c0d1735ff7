# Installing on Windows, and the ZIP archive: tidewell.exe, which needs no
# DLL of its own, the batch file that the Task Scheduler runs each night
# beside it, the Windows manual, the Windows README (its own, with Windows
# paths and the Task Scheduler) and the licence, as text files with Windows
# names and CR LF line ends. The two that are not plain ASCII are UTF-8 with
# a byte order mark, which Notepad reads as such; the batch file has none,
# since cmd.exe would read the mark as part of its first command.
install(TARGETS tidewell RUNTIME DESTINATION .)

include(cmake/windows_text.cmake)
tidewell_windows_text(doc/windows/tidewell.txt.in tidewell.txt BOM)
tidewell_windows_text(doc/windows/README.txt README.txt BOM)
tidewell_windows_text(LICENSE LICENSE.txt)
# Beside tidewell.exe in the build tree too, where the tests find both.
tidewell_windows_text(doc/windows/tidewell-night.cmd tidewell-night.cmd)
set(TIDEWELL_WINDOWS_TEXTS ${CMAKE_BINARY_DIR}/tidewell.txt ${CMAKE_BINARY_DIR}/README.txt
    ${CMAKE_BINARY_DIR}/LICENSE.txt ${CMAKE_BINARY_DIR}/tidewell-night.cmd)
install(FILES ${TIDEWELL_WINDOWS_TEXTS} DESTINATION .)

set(CPACK_PACKAGE_NAME tidewell)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME tidewell-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
