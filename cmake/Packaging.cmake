# Installing the programs, and the two .debs a school installs (cpack, one package a component):
#   schooltest          the pupils' computers: the pupil's program
#   schooltest-teacher  the teacher's computer: the editor of task files, the class's results, and
#                       the commands schooltest-check and schooltest-results
#
# Each package holds its programs, a menu entry (Education, with a Russian name), an icon in the
# hicolor theme, an AppStream file and the copyright file. Neither ships a Qt plugin of its own: the platform plugins
# (xcb, offscreen) and the image formats come with Debian's libqt6gui6, which the packages depend
# on through the programs' libraries. The build settings RESULTS_HOST and NETWORK_ROOT are
# compiled into the programs; the pupils' package's description tells which ones a .deb was
# built with.
if(NOT TARGET schooltest OR NOT TARGET schooltest-teacher)
  return()
endif()

include(GNUInstallDirs)
# Installing (and cpack) takes what the build made and builds nothing itself, so that the package
# test never starts a build while other tests run: build first, then install or package.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The icon the program shows for its window, written as a PNG by our own code.
qt_add_executable(schooltest-icon packaging/WriteIcon.cpp)
target_link_libraries(schooltest-icon PRIVATE ui schooltest_warnings)
set(SCHOOLTEST_ICON ${PROJECT_BINARY_DIR}/packaging/schooltest.png)
add_custom_command(
  OUTPUT ${SCHOOLTEST_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND schooltest-icon ${SCHOOLTEST_ICON}
  DEPENDS schooltest-icon
  COMMENT "Writing the program's icon"
  VERBATIM)
add_custom_target(schooltest-icon-png ALL DEPENDS ${SCHOOLTEST_ICON})

# The teacher's program's icon: the same sheet with a pencil.
qt_add_executable(schooltest-teacher-icon packaging/WriteTeacherIcon.cpp)
target_link_libraries(schooltest-teacher-icon PRIVATE teacher)
set(SCHOOLTEST_TEACHER_ICON ${PROJECT_BINARY_DIR}/packaging/schooltest-teacher.png)
add_custom_command(
  OUTPUT ${SCHOOLTEST_TEACHER_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND schooltest-teacher-icon ${SCHOOLTEST_TEACHER_ICON}
  DEPENDS schooltest-teacher-icon
  COMMENT "Writing the teacher's program's icon"
  VERBATIM)
add_custom_target(schooltest-teacher-icon-png ALL DEPENDS ${SCHOOLTEST_TEACHER_ICON})

set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(TARGETS schooltest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT pupil)
install(FILES packaging/schooltest.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT pupil)
install(FILES ${SCHOOLTEST_ICON} DESTINATION ${icons} COMPONENT pupil)
install(FILES packaging/schooltest.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT pupil)

install(TARGETS schooltest-teacher schooltest-check schooltest-results
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT teacher)
install(FILES packaging/schooltest-teacher.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT teacher)
install(FILES ${SCHOOLTEST_TEACHER_ICON} DESTINATION ${icons} COMPONENT teacher)
install(FILES packaging/schooltest-teacher.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT teacher)
# The timer that records the share into the journal, as an example for the teacher's own user.
install(FILES packaging/systemd/schooltest-record.service packaging/systemd/schooltest-record.timer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/schooltest-teacher/examples COMPONENT teacher)
# The licence, as Debian keeps it for every package (SPDX: GPL-3.0-or-later).
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/schooltest COMPONENT pupil)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/schooltest-teacher
        COMPONENT teacher)

set(SCHOOLTEST_MAINTAINER "schooltest <root@localhost>"
    CACHE STRING "Maintainer field of the .deb: whoever builds the package for the school")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL pupil teacher)
set(CPACK_PACKAGE_NAME schooltest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SCHOOLTEST_MAINTAINER}")
# Each package's description begins with its own summary line.
set(CPACK_DEBIAN_PUPIL_PACKAGE_NAME schooltest)
set(CPACK_DEBIAN_PUPIL_DESCRIPTION
    "multiple-choice test for the pupils of a school computer room
The pupil chooses the teacher's task file, answers its questions on four
buttons in an order drawn afresh at every start, sees the mark from 2 to 5
and saves the result in the folder of their class on the teacher's share.
The interface is in Russian.
.
Built for the results share of the host ${RESULTS_HOST}, mounted under
${NETWORK_ROOT}: results go to ${NETWORK_ROOT}/${RESULTS_HOST}/сеть/<class>/.")
set(CPACK_DEBIAN_TEACHER_PACKAGE_NAME schooltest-teacher)
set(CPACK_DEBIAN_TEACHER_DESCRIPTION
    "the teacher's editor of school test task files and view of the results
The teacher writes the questions of a task, each with its correct answer,
three wrong ones and a picture, without knowing the file format: the editor
saves the six-line format in the pupils' program's encoding, converts
pictures to bitmaps that fit, shows a question as a pupil will see it, and
checks the task as it is written. The results part shows a class's marks,
a chart of them and the questions most often answered wrongly, and exports
them as CSV and PDF; it tells which questions work (item analysis). The
journal part keeps every mark lesson after lesson, in SQLite or on a
PostgreSQL server. schooltest-check checks task files and
schooltest-results prints a class's results as CSV on the command line and
records them into the journal from a timer.
The interface is in Russian.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt 6 libraries (and with them their platform plugins) come from the programs' own links;
# the font is the one the pupil's window is measured in (the editor's preview and check use it
# too); the translation gives the file dialogs their Russian texts, and the programs work
# without it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PUPIL_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_TEACHER_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PUPIL_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_TEACHER_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
