# Every library's own include root. A header is included by its place in the tree,
# "platform/Errors.h", as everywhere; but no target has the tree's top on its include path. Each
# library has a root of its own in the build folder, ${CMAKE_BINARY_DIR}/include-roots/TARGET/,
# which holds under the library's folder a link to each of its headers and nothing else:
#
#   include-roots/engine/engine/Engine.h -> <tree>/engine/Engine.h
#
# A target's sources see the roots of the target itself and of the libraries it links (their
# PUBLIC and INTERFACE include directories), so a header of a layer it does not link is simply
# not there, and its include fails to compile: engine/ cannot include ui/ or teacher/, the
# Qt-free teaching/ cannot include teaching/fit/. tests/layers/ holds the check of it.
#
# schooltest_include_root(TARGET <PUBLIC|PRIVATE|INTERFACE> [FOLDER folder] [HEADERS name...])
#   Makes the root of TARGET (one for what it keeps PRIVATE, one for what it shows) for FOLDER (from the tree's top; by default the folder of the
#   CMakeLists.txt that calls it) and gives it TARGET as an include directory of that scope. The
#   root links every *.h of the folder itself, not of its subfolders (those are other targets'
#   own, as teaching/fit/ is teaching_gui's), or only the HEADERS named. The folder's headers
#   are looked up again at every build (CONFIGURE_DEPENDS): a new header is in the root without
#   any other step. A target may be given roots of several folders.
function(schooltest_include_root target scope)
  cmake_parse_arguments(PARSE_ARGV 2 ROOT "" "FOLDER" "HEADERS")
  if(ROOT_UNPARSED_ARGUMENTS OR NOT scope MATCHES "^(PUBLIC|PRIVATE|INTERFACE)$")
    message(FATAL_ERROR "schooltest_include_root(${target} ${scope} ${ARGN}): "
                        "say PUBLIC, PRIVATE or INTERFACE, then FOLDER and HEADERS only")
  endif()
  if(NOT DEFINED ROOT_FOLDER)
    file(RELATIVE_PATH ROOT_FOLDER ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(source ${PROJECT_SOURCE_DIR}/${ROOT_FOLDER})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "schooltest_include_root(${target}): no folder ${ROOT_FOLDER}")
  endif()
  if(ROOT_HEADERS)
    set(headers)
    foreach(name IN LISTS ROOT_HEADERS)
      if(NOT EXISTS ${source}/${name})
        message(FATAL_ERROR "schooltest_include_root(${target}): no header ${ROOT_FOLDER}/${name}")
      endif()
      list(APPEND headers ${source}/${name})
    endforeach()
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${source}/*.h)
  endif()

  # Made anew at every configure, so that a header removed from the tree leaves no link behind.
  # What a target keeps to itself has a root apart from what it shows.
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  if(scope STREQUAL "PRIVATE")
    string(APPEND root ".private")
  endif()
  file(REMOVE_RECURSE ${root}/${ROOT_FOLDER})
  file(MAKE_DIRECTORY ${root}/${ROOT_FOLDER})
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${ROOT_FOLDER}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
