# Installing on Windows, and the ZIP archive: tidewell.exe, which needs no
# DLL of its own, the manual as plain text with CR LF line ends, the README
# and the copyright.
install(TARGETS tidewell RUNTIME DESTINATION .)

find_program(TIDEWELL_GROFF groff REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/tidewell.txt
  COMMAND sh -c "${TIDEWELL_GROFF} -man -Tascii -P-cbou \"$0\" | sed 's/$/\\r/' > \"$1\""
          ${CMAKE_SOURCE_DIR}/doc/tidewell.1 ${CMAKE_BINARY_DIR}/tidewell.txt
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/tidewell.1
  VERBATIM)
add_custom_target(manual_text ALL DEPENDS ${CMAKE_BINARY_DIR}/tidewell.txt)
install(FILES ${CMAKE_BINARY_DIR}/tidewell.txt README.md doc/copyright DESTINATION .)

set(CPACK_PACKAGE_NAME tidewell)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME tidewell-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
