# One library per source folder, linked only downward:
#   apps -> run -> data, simulation, statistics, report -> records
#   records -> console, numbers, machine
#   console -> terminal, channels, numbers;  terminal -> channels
#   terminal, channels -> signals
#   and for wbstudy: apps -> studyreport -> summary, dispatch -> streams
#                    -> study -> statistics, simulation; apps -> grid -> streams
# (report writes its results file in data's number-file format; signals
# holds what the terminal's handlers read, the channels' held lines among
# it). A library sees the headers of its own folder and of the libraries it
# links, and no others: the headers of folder F are reached as "F/..." through
# include/F/F in the build tree, a link to the folder, and only F's
# libraries put include/F on their include path (for themselves and for
# whoever links them). So an include that points up does not compile; and
# every header is compiled on its own, with what its folder's first library
# sees, so a header that no file of its folder includes is held to it too.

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

# The product code (the libraries and the programs, not the tests) is built
# with the warnings below on, and in CI (WB_WERROR=ON, GCC) as errors, so
# none creeps in: a narrowing or a change of signedness has to be written as
# a cast, and a single value widened to double is widened on purpose. Off by
# default: a packager's newer compiler may warn where ours does not.
set(WB_PRODUCT_WARNINGS -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast)
# GCC's -Wdouble-promotion flags a single value widened to match the other
# operand of an operator; clang's also every widening in an initialisation
# or a call, which the extended-precision rules make on purpose everywhere.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND WB_PRODUCT_WARNINGS -Wdouble-promotion)
endif()
option(WB_WERROR "With GCC, stop the build at a warning in the product code" OFF)
function(wb_product_code target)
  target_compile_options(${target} PRIVATE ${WB_PRODUCT_WARNINGS})
  if(WB_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Compiles each header of folder on its own, seeing what target sees.
function(wb_check_headers target folder)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  set(sources "")
  foreach(header ${headers})
    string(MAKE_C_IDENTIFIER ${header} name)
    set(source ${CMAKE_BINARY_DIR}/header_checks/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
    list(APPEND sources ${source})
  endforeach()
  add_library(${target}_headers OBJECT ${sources})
  target_link_libraries(${target}_headers PRIVATE ${target})
  wb_product_code(${target}_headers)
endfunction()

# wb_add_library(name FOLDER folder SOURCES... [LINKS...]): a static library
# of the folder's sources, on top of the libraries it links. The folder's
# first library also has its headers checked.
function(wb_add_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  wb_folder_headers(${name} ${ARG_FOLDER})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  wb_product_code(${name})
  get_property(checked GLOBAL PROPERTY wb_checked_folders)
  if(NOT ARG_FOLDER IN_LIST checked)
    set_property(GLOBAL APPEND PROPERTY wb_checked_folders ${ARG_FOLDER})
    wb_check_headers(${name} ${ARG_FOLDER})
  endif()
endfunction()
