# Installing the programs, and the two .debs a school installs (cpack, one package a component):
#   schooltest          the pupils' computers: the pupil's program
#   schooltest-teacher  the teacher's computer: the editor of task files, the class's results, and
#                       the commands schooltest-check, schooltest-results and schooltest-convert,
#                       and the administrator's schooltest-accounts
#
# Each package holds its programs, a menu entry (Education, with a Russian name), icons in the
# hicolor theme, an AppStream file, manual pages in English and Russian, the changelog and the
# copyright file. The version grows with every build folder (SCHOOLTEST_VERSION, top
# CMakeLists.txt). Neither ships a Qt plugin of its own: the platform plugins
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

# The icons of both programs (their windows' own images, written by our own code) in the sizes
# of the hicolor theme and as SVG: packaging/IconFiles.h.
set(SCHOOLTEST_ICON_SIZES 32 48 64 128 256)
function(schooltest_icons program writer component)
  set(folder ${PROJECT_BINARY_DIR}/packaging/icons)
  set(written ${folder}/${program}.svg)
  foreach(size IN LISTS SCHOOLTEST_ICON_SIZES)
    list(APPEND written ${folder}/${program}-${size}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${written}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${writer} ${folder}
    DEPENDS ${writer}
    COMMENT "Writing the icons of ${program}"
    VERBATIM)
  add_custom_target(${program}-icon-files ALL DEPENDS ${written})
  foreach(size IN LISTS SCHOOLTEST_ICON_SIZES)
    install(FILES ${folder}/${program}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${program}.png COMPONENT ${component})
  endforeach()
  install(FILES ${folder}/${program}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT ${component})
endfunction()

qt_add_executable(schooltest-icon packaging/WriteIcon.cpp packaging/IconFiles.h)
target_link_libraries(schooltest-icon PRIVATE ui schooltest_warnings)
schooltest_include_root(schooltest-icon PRIVATE FOLDER packaging)
schooltest_icons(schooltest schooltest-icon pupil)
# The teacher's program's icon: the same sheet with a pencil.
qt_add_executable(schooltest-teacher-icon packaging/WriteTeacherIcon.cpp packaging/IconFiles.h)
target_link_libraries(schooltest-teacher-icon PRIVATE teacher schooltest_warnings)
schooltest_include_root(schooltest-teacher-icon PRIVATE FOLDER packaging)
schooltest_icons(schooltest-teacher schooltest-teacher-icon teacher)

# The project's home page, which the software centres link, with the README's screenshots.
set(SCHOOLTEST_HOMEPAGE "https://schooltest.org/" CACHE STRING "The project's home page (ending in /)")
# Each package's set-up examples, written from the admin guide's own blocks (docs/admin.md) (one source), and its
# README.Debian.
foreach(component pupil teacher)
  if(component STREQUAL pupil)
    set(package schooltest)
  else()
    set(package schooltest-teacher)
  endif()
  set(examples ${PROJECT_BINARY_DIR}/packaging/examples/${component})
  add_custom_command(
    OUTPUT ${examples}.stamp
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/readme-examples.sh ${PROJECT_SOURCE_DIR}/docs/admin.md
            ${component} ${examples}
    COMMAND ${CMAKE_COMMAND} -E touch ${examples}.stamp
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/admin.md ${PROJECT_SOURCE_DIR}/packaging/readme-examples.sh
            ${PROJECT_SOURCE_DIR}/tests/support/readme-blocks.sh
    COMMENT "Writing the set-up examples of ${package} from the admin guide"
    VERBATIM)
  add_custom_target(schooltest-examples-${component} ALL DEPENDS ${examples}.stamp)
  install(DIRECTORY ${examples}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}/examples
          COMPONENT ${component})
  install(FILES packaging/${package}.README.Debian DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          RENAME README.Debian COMPONENT ${component})
endforeach()

set(SCHOOLTEST_MAINTAINER "School IT <it@school.example>"
    CACHE STRING "Maintainer field of the .deb: whoever builds the package for the school")

# The manual pages of each package, NAME.SECTION, each written in English (packaging/man/) and
# in Russian (packaging/man/ru/); a new command adds its page to its package's list.
set(SCHOOLTEST_PUPIL_MANUALS schooltest.1 schooltest-session.1)
set(SCHOOLTEST_TEACHER_MANUALS schooltest-teacher.1 schooltest-check.1 schooltest-results.1
                                schooltest-convert.1
                                schooltest-accounts.8)

# Installs the manual pages PAGES of COMPONENT, compressed as Debian keeps them.
function(schooltest_install_manuals component)
  foreach(page IN LISTS ARGN)
    string(REGEX MATCH "[0-9]+$" section "${page}")
    foreach(language "" "ru/")
      set(source ${PROJECT_SOURCE_DIR}/packaging/man/${language}${page})
      set(packed ${PROJECT_BINARY_DIR}/packaging/man/${language}${page}.gz)
      add_custom_command(
        OUTPUT ${packed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/man/${language}
        COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" sh ${source} ${packed}
        DEPENDS ${source}
        VERBATIM)
      list(APPEND packed_pages ${packed})
      install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}man${section}
              COMPONENT ${component})
    endforeach()
  endforeach()
  add_custom_target(schooltest-manuals-${component} ALL DEPENDS ${packed_pages})
endfunction()
schooltest_install_manuals(pupil ${SCHOOLTEST_PUPIL_MANUALS})
schooltest_install_manuals(teacher ${SCHOOLTEST_TEACHER_MANUALS})

# Each package's changelog: the version this build folder makes, with its settings.
foreach(component pupil teacher)
  if(component STREQUAL pupil)
    set(package schooltest)
  else()
    set(package schooltest-teacher)
  endif()
  set(changelog ${PROJECT_BINARY_DIR}/packaging/${package}/changelog)
  configure_file(packaging/changelog.in ${changelog} @ONLY)
  add_custom_command(
    OUTPUT ${changelog}.gz
    COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" sh ${changelog} ${changelog}.gz
    DEPENDS ${changelog}
    VERBATIM)
  add_custom_target(schooltest-changelog-${component} ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component})
endforeach()

install(TARGETS schooltest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT pupil)
# The locked session "Тестирование": its script, its window manager's settings, and its entry
# for the display managers.
install(PROGRAMS packaging/session/schooltest-session DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT pupil)
install(FILES packaging/session/openbox-session.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/schooltest COMPONENT pupil)
install(FILES packaging/session/schooltest.xsession.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xsessions RENAME schooltest.desktop COMPONENT pupil)
install(FILES packaging/schooltest.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT pupil)
configure_file(packaging/schooltest.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/schooltest.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/schooltest.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT pupil)

install(TARGETS schooltest-teacher schooltest-check schooltest-results schooltest-convert
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT teacher)
# The administrator's tool for the pupils' Samba accounts (a shell script), with the version.
configure_file(packaging/accounts/schooltest-accounts.in
               ${PROJECT_BINARY_DIR}/packaging/schooltest-accounts @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/schooltest-accounts
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT teacher)
install(FILES packaging/schooltest-teacher.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT teacher)
configure_file(packaging/schooltest-teacher.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/schooltest-teacher.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/schooltest-teacher.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT teacher)
# The timer that records the share into the journal, as an example for the teacher's own user.
install(FILES packaging/systemd/schooltest-record.service packaging/systemd/schooltest-record.timer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/schooltest-teacher/examples COMPONENT teacher)
# The licence, as Debian keeps it for every package (SPDX: GPL-3.0-or-later).
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/schooltest COMPONENT pupil)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/schooltest-teacher
        COMPONENT teacher)


set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL pupil teacher)
set(CPACK_PACKAGE_NAME schooltest)
set(CPACK_PACKAGE_VERSION ${SCHOOLTEST_VERSION})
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
    "teacher's editor of school test task files and view of the results
The teacher writes the questions of a task, each with its correct answer,
three wrong ones and a picture, without knowing the file format: the editor
saves the six-line format in the pupils' program's encoding, converts
pictures to bitmaps that fit, shows a question as a pupil will see it, and
checks the task as it is written. The results part shows a class's marks,
a chart of them and the questions most often answered wrongly, and exports
them as CSV and PDF; it tells which questions work (item analysis). The
journal part keeps every mark lesson after lesson, in SQLite or on a
PostgreSQL server. schooltest-check checks task files,
schooltest-results prints a class's results as CSV on the command line and
records them into the journal from a timer, schooltest-convert turns
task files into Aiken, GIFT, Moodle XML and CSV quizzes and back, makes
variants from a bank of questions and a paper copy, and
schooltest-accounts makes the pupils' Samba accounts of a class.
The interface is in Russian.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt 6 libraries (and with them their platform plugins) come from the programs' own links;
# the font is the one the pupil's window is measured in (the editor's preview and check use it
# too); the translation gives the file dialogs their Russian texts, and the programs work
# without it; a pupil's computer mounts the teacher's shares with the kernel's client, whose
# mount helper is in cifs-utils; the locked session runs under openbox (without it, the program
# alone).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PUPIL_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_TEACHER_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PUPIL_PACKAGE_RECOMMENDS "qt6-translations-l10n, cifs-utils, openbox")
set(CPACK_DEBIAN_TEACHER_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
