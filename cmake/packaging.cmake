# What `cmake --install` puts beside the programs, and the Debian package CPack makes of it:
# `cmake --build build --target package` gives tolvex_<version>-<release>_<arch>.deb.
include(GNUInstallDirs)

# The version the programs print is the one source of the package's version.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/common/program_version.h TOLVEX_TITLE_LINE
     REGEX "kProgramTitle = \"Tolvex v[0-9.]+\"")
string(REGEX MATCH "v([0-9.]+)" TOLVEX_VERSION_MATCH "${TOLVEX_TITLE_LINE}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "no version found in src/common/program_version.h")
endif()
set(TOLVEX_VERSION ${CMAKE_MATCH_1})

# Manual pages and the changelog go compressed, as Debian keeps them: gzip -n, so the
# package's bytes do not depend on when it was built.
set(TOLVEX_GZIP_DIR ${CMAKE_BINARY_DIR}/gzipped)
file(GLOB TOLVEX_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.1)
set(TOLVEX_GZIPPED_MAN_PAGES)
foreach(page ${TOLVEX_MAN_PAGES})
  get_filename_component(page_name ${page} NAME)
  set(gzipped ${TOLVEX_GZIP_DIR}/${page_name}.gz)
  add_custom_command(OUTPUT ${gzipped}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLVEX_GZIP_DIR}
    COMMAND gzip -9 -n -c ${page} > ${gzipped}
    DEPENDS ${page} VERBATIM)
  list(APPEND TOLVEX_GZIPPED_MAN_PAGES ${gzipped})
endforeach()
set(TOLVEX_GZIPPED_CHANGELOG ${TOLVEX_GZIP_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${TOLVEX_GZIPPED_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLVEX_GZIP_DIR}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian > ${TOLVEX_GZIPPED_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian VERBATIM)
add_custom_target(tolvex_gzipped_docs ALL DEPENDS ${TOLVEX_GZIPPED_MAN_PAGES} ${TOLVEX_GZIPPED_CHANGELOG})

install(FILES ${TOLVEX_GZIPPED_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${TOLVEX_GZIPPED_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The examples keep their modes: tolvex-poll is a script to copy and run.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvex)
set(CPACK_PACKAGE_VERSION ${TOLVEX_VERSION})
set(CPACK_PACKAGE_CONTACT "Tolvex maintainers <maintainers@tolvex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FidoNet netmail file request processor for RemoteAccess BBSes")
set(CPACK_PACKAGE_DESCRIPTION
    "Tolvex answers FidoNet netmail file requests from the files of a RemoteAccess\n\
BBS. A remote system sends a netmail to TOLVEX naming the files it wants;\n\
Tolvex reads the mailer's netmail folder, identifies the sender against\n\
USERS.BBS, looks each name up in the BBS's file areas and file database, and\n\
answers with file-attach netmail or a failure notice, counting every delivery.\n\
It works on the DOS programs' own files (SETUP.FD, CONFIG.RA, FILES.RA,\n\
USERS.BBS, FDB*.IDX/HDR/TXT, *.MSG) on a Linux disk, beside the FD mailer or\n\
a Linux tosser and mailer such as CrashMail II and binkd.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is what dpkg-shlibdeps finds the programs linked against (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binkd, crashmail, logrotate")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
