# Installation: the programs, their manual pages and the sample configuration,
# laid out as a Debian tool expects; CPack turns the same layout into a .deb.
include(GNUInstallDirs)

# The manual pages carry the project's version in their title lines, in the
# source tree itself (so that `man ./man/landloom.1` shows it too); a version
# change must change them as well.
foreach(page landloom landloom-view landloom-pick)
  file(STRINGS man/${page}.1 title REGEX "^\\.TH " LIMIT_COUNT 1)
  if(NOT title MATCHES "\"landloom ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "man/${page}.1: the title line (${title}) must name \"landloom ${PROJECT_VERSION}\", "
                        "the version in CMakeLists.txt")
  endif()
endforeach()

install(TARGETS landloom RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/landloom.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET landloom-view)
  install(TARGETS landloom-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/landloom-view.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET landloom-pick)
  install(TARGETS landloom-pick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Beside the picker's bin/, where landloom-pick looks for it (../lib/landloom).
  install(TARGETS landloom-server RUNTIME DESTINATION lib/landloom)
  install(FILES man/landloom-pick.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES landloom.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/landloom)
# The presets: a configuration per map type and size class.
install(DIRECTORY presets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/landloom/presets FILES_MATCHING PATTERN "*.ini")
# The workbench page, once `make workbench` has built it: one self-contained
# file that opens in any browser.
install(FILES ${LANDLOOM_WORKBENCH_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/landloom OPTIONAL)
# readme.txt is the plain-text guide the usage text points to.
install(FILES readme.txt README.md COPYING DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME landloom)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "landloom developers <landloom@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "map generator for the turn-based strategy game Tavu")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
