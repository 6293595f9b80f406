# Installation: the programs, their manual pages and the sample configuration,
# laid out as a Debian tool expects; CPack turns the same layout into a .deb.
include(GNUInstallDirs)

# The manual pages carry the project's version (@PROJECT_VERSION@ in their
# title lines).
foreach(page landloom landloom-view)
  configure_file(man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
endforeach()

install(TARGETS landloom RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/man/landloom.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET landloom-view)
  install(TARGETS landloom-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/man/landloom-view.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
