# Installing on a POSIX system, and the Debian package.
include(GNUInstallDirs)
install(TARGETS tidewell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page and the changelog, with the version filled in, go out
# compressed, without a time stamp, as Debian's policy asks.
foreach(doc tidewell.1 changelog)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${doc}.gz
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/${doc} > ${CMAKE_BINARY_DIR}/${doc}.gz
    DEPENDS ${CMAKE_BINARY_DIR}/${doc}
    VERBATIM)
endforeach()
add_custom_target(compressed_docs ALL
  DEPENDS ${CMAKE_BINARY_DIR}/tidewell.1.gz ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/tidewell.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz doc/copyright README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Where bash-completion looks for a command's completion when it is first
# completed.
install(FILES doc/bash-completion/tidewell
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES doc/examples/tidewell.service doc/examples/tidewell.timer doc/examples/logrotate
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# Under the name it takes in /etc/cron.d: Debian's cron skips a name with a
# dot there.
install(FILES doc/examples/cron.d/tidewell DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/cron.d)

set(TIDEWELL_MAINTAINER "tidewell maintainers <tidewell@brix.example.org>"
    CACHE STRING "The maintainer named in the Debian package")
set(CPACK_PACKAGE_NAME tidewell)
set(CPACK_PACKAGE_CONTACT "${TIDEWELL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prune old Brix character mail and log each run")
set(CPACK_PACKAGE_DESCRIPTION
"tidewell is run, typically every night from cron or a systemd timer, in the
directory where Brix keeps its character mail. It works out how many days
old each mail file (MAIL*.DAT) is from its directory entry, deletes every
one at least as old as the retention given on the command line (30 days by
default), and appends a report of the run to TideWell.Log in that directory.
.
It is made to be safe in a directory that other accounts can write: it
never follows a symbolic link, never opens anything but a regular file as
its log, holds the log for one run at a time, and writes each log line whole
or not at all.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# What the binary links (libc, libm and zlib; the C++ runtime is linked
# in) is what dpkg-shlibdeps reads from it: the Depends line names nothing
# more. Without dpkg-shlibdeps (it comes with dpkg-dev) the package names
# the library packages the binary needs, without their versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_program(TIDEWELL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT TIDEWELL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, zlib1g")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
