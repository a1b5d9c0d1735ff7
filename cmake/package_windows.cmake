# Installing on Windows, and the ZIP archive: tidewell.exe, which needs no
# DLL of its own, the Windows manual, the Windows README (its own, with
# Windows paths and the Task Scheduler) and the licence, as text
# files with Windows names and CR LF line ends. The two that are not plain
# ASCII are UTF-8 with a byte order mark, which Notepad reads as such.
install(TARGETS tidewell RUNTIME DESTINATION .)

configure_file(doc/windows/tidewell.txt.in ${CMAKE_BINARY_DIR}/windows-manual.txt @ONLY)
set(TIDEWELL_WINDOWS_TEXTS)
foreach(text "windows-manual.txt tidewell.txt bom" "doc/windows/README.txt README.txt bom"
             "LICENSE LICENSE.txt plain")
  separate_arguments(text)
  list(GET text 0 from)
  list(GET text 1 to)
  list(GET text 2 mark)
  if(from STREQUAL "windows-manual.txt")
    set(from ${CMAKE_BINARY_DIR}/${from})
  else()
    set(from ${CMAKE_SOURCE_DIR}/${from})
  endif()
  if(mark STREQUAL "bom")
    set(bom "printf '\\357\\273\\277'")
  else()
    set(bom "true")
  endif()
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${to}
    COMMAND sh -c "{ ${bom}; sed 's/\\r$//; s/$/\\r/' \"$0\"; } > \"$1\""
            ${from} ${CMAKE_BINARY_DIR}/${to}
    DEPENDS ${from}
    VERBATIM)
  list(APPEND TIDEWELL_WINDOWS_TEXTS ${CMAKE_BINARY_DIR}/${to})
endforeach()
add_custom_target(windows_texts ALL DEPENDS ${TIDEWELL_WINDOWS_TEXTS})
install(FILES ${TIDEWELL_WINDOWS_TEXTS} DESTINATION .)

set(CPACK_PACKAGE_NAME tidewell)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME tidewell-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
