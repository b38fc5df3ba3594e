# Installing the program, and the .deb a school installs on its pupils' computers (cpack).
#
# The package holds the program, its menu entry (Education, with a Russian name), its icon in the
# hicolor theme and its AppStream file. It ships no Qt plugin of its own: the platform plugins
# (xcb, offscreen) and the image formats come with Debian's libqt6gui6, which the package depends
# on through the program's libraries. The build settings RESULTS_HOST and NETWORK_ROOT are
# compiled into the program; the package's description tells which ones a .deb was built with.
if(NOT TARGET schooltest)
  return()
endif()

include(GNUInstallDirs)
# Installing (and cpack) takes what the build made and builds nothing itself, so that the package
# test never starts a build while other tests run: build first, then install or package.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The icon the program shows for its window, written as a PNG by our own code.
add_executable(schooltest-icon packaging/WriteIcon.cpp)
target_link_libraries(schooltest-icon PRIVATE ui)
set(SCHOOLTEST_ICON ${PROJECT_BINARY_DIR}/packaging/schooltest.png)
add_custom_command(
  OUTPUT ${SCHOOLTEST_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND schooltest-icon ${SCHOOLTEST_ICON}
  DEPENDS schooltest-icon
  COMMENT "Writing the program's icon"
  VERBATIM)
add_custom_target(schooltest-icon-png ALL DEPENDS ${SCHOOLTEST_ICON})

install(TARGETS schooltest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The teacher's check of task files, until the teacher's programs get a package of their own.
install(TARGETS schooltest-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/schooltest.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${SCHOOLTEST_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES packaging/schooltest.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(SCHOOLTEST_MAINTAINER "schooltest <root@localhost>"
    CACHE STRING "Maintainer field of the .deb: whoever builds the package for the school")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME schooltest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SCHOOLTEST_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "multiple-choice test for the pupils of a school computer room")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The pupil chooses the teacher's task file, answers its questions on four
buttons in an order drawn afresh at every start, sees the mark from 2 to 5
and saves the result in the folder of their class on the teacher's share.
The interface is in Russian.
.
Built for the results share of the host ${RESULTS_HOST}, mounted under
${NETWORK_ROOT}: results go to ${NETWORK_ROOT}/${RESULTS_HOST}/сеть/<class>/.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt 6 libraries (and with them their platform plugins) come from the program's own links;
# the font is the one the program's layout is measured in; the translation gives the file
# dialog its Russian texts, and the program works without it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
