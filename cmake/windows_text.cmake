# tidewell_windows_text(FROM TO [BOM])
#
# Writes the text FROM as the Windows text TO, at configure time: its
# @VARIABLE@ references replaced, CR LF line ends throughout, and with BOM
# the UTF-8 byte order mark in front, by which Notepad reads a text that is
# not plain ASCII as UTF-8. A relative FROM is in the source tree, a
# relative TO in the build tree; a change to FROM configures again.
function(tidewell_windows_text from to)
  cmake_parse_arguments(PARSE_ARGV 2 arg "BOM" "" "")
  get_filename_component(from ${from} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  get_filename_component(to ${to} ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
  if(arg_BOM)
    # The mark, then the text, as the one configure_file reads; a value put
    # in by file(CONFIGURE) is not read for references again.
    string(ASCII 239 187 191 bom)
    file(READ ${from} text)
    get_filename_component(name ${to} NAME)
    set(marked ${CMAKE_BINARY_DIR}/CMakeFiles/windows_text/${name}.in)
    file(CONFIGURE OUTPUT ${marked} CONTENT "${bom}@text@" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${from})
    set(from ${marked})
  endif()
  configure_file(${from} ${to} @ONLY NEWLINE_STYLE CRLF)
endfunction()
