# One library per source folder, linked only downward:
#   apps -> run -> data, simulation, statistics, report -> records -> console
# (report writes its results file in data's number-file format). A library
# sees the headers of its own folder and of the libraries it links, and no
# others: the headers of folder F are reached as "F/..." through
# include/F/F in the build tree, a link to the folder, and only F's
# libraries put include/F on their include path (for themselves and for
# whoever links them). So an include that points up does not compile.

# Puts folder's headers on target's include path, and its users'.
function(wb_folder_headers target folder)
  set(root "${CMAKE_BINARY_DIR}/include/${folder}")
  if(NOT IS_SYMLINK "${root}/${folder}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()

# wb_add_library(name FOLDER folder SOURCES... [LINKS...]): a static library
# of the folder's sources, on top of the libraries it links.
function(wb_add_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  wb_folder_headers(${name} ${ARG_FOLDER})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()
