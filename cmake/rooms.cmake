# SPDX-License-Identifier: MIT
# The rooms of the house as targets. Every header of the library is
# included as <vantwin/...>, the path it has in the tree; which room
# may include which is kept by the room check (check_rooms.cmake), which
# reads the includes themselves before anything is compiled, so that neither
# the include path nor an installed copy of the headers can let an upward
# include through.

# The one include root is the source tree itself: the library's rooms lie
# under vantwin/, as their includes name them; export.hpp is generated.
add_library(vant_include_root INTERFACE)
target_include_directories(vant_include_root INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>)
target_compile_features(vant_include_root INTERFACE cxx_std_20)

set(vant_room_table ${PROJECT_BINARY_DIR}/rooms.cmake)
file(WRITE ${vant_room_table} "# The rooms and what each may include, for check_rooms.cmake.\n")
set_property(GLOBAL PROPERTY vant_room_files "")

# vant_room(NAME [HEADERS public...] [INTERNAL headers...] [SOURCES s...]
#           [USES room...] [USES_PUBLIC room...])
#   HEADERS      the room's public headers (FILE_SET HEADERS): what is
#                installed, and all that USES_PUBLIC rooms may include
#   INTERNAL     headers for the room and the rooms that USES it
#   SOURCES      an object library of them; without, an interface target
#   USES         rooms whose headers, public and internal, it may include
#   USES_PUBLIC  rooms whose public headers only it may include
function(vant_room name)
  cmake_parse_arguments(PARSE_ARGV 1 room "" "" "HEADERS;INTERNAL;SOURCES;USES;USES_PUBLIC")
  if(room_SOURCES)
    add_library(${name} OBJECT ${room_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  if(room_HEADERS)
    target_sources(${name} ${scope} FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${room_HEADERS})
  endif()
  if(room_INTERNAL)
    target_sources(${name} ${scope} FILE_SET internal TYPE HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}
                   FILES ${room_INTERNAL})
  endif()
  target_link_libraries(${name} ${scope} vant_include_root)
  set_target_properties(${name} PROPERTIES vant_public "${room_HEADERS}" vant_internal "${room_INTERNAL}")

  # What it may include: its own headers, and those of the rooms it uses.
  set(allowed vantwin/export.hpp ${room_HEADERS} ${room_INTERNAL})
  foreach(used IN LISTS room_USES)
    get_target_property(public ${used} vant_public)
    get_target_property(internal ${used} vant_internal)
    list(APPEND allowed ${public} ${internal})
  endforeach()
  foreach(used IN LISTS room_USES_PUBLIC)
    get_target_property(public ${used} vant_public)
    list(APPEND allowed ${public})
  endforeach()
  list(REMOVE_ITEM allowed "public-NOTFOUND" "internal-NOTFOUND" "")
  set(files ${room_HEADERS} ${room_INTERNAL} ${room_SOURCES})
  file(APPEND ${vant_room_table} "list(APPEND rooms ${name})\nset(${name}_files \"${files}\")\n"
                                 "set(${name}_allowed \"${allowed}\")\n")
  set_property(GLOBAL APPEND PROPERTY vant_room_files ${files})
endfunction()

# The check, as a step every room's compilation waits for; it runs again
# whenever a file of a room changes.
function(vant_room_check)
  get_property(files GLOBAL PROPERTY vant_room_files)
  list(TRANSFORM files PREPEND ${PROJECT_SOURCE_DIR}/)
  set(stamp ${PROJECT_BINARY_DIR}/rooms.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DTABLE=${vant_room_table} -DSOURCE=${PROJECT_SOURCE_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_rooms.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${vant_room_table} ${PROJECT_SOURCE_DIR}/cmake/check_rooms.cmake
    COMMENT "Checking that every room includes only the rooms it stands on" VERBATIM)
  add_custom_target(vant_room_check DEPENDS ${stamp})
  foreach(room IN LISTS ARGN)
    add_dependencies(${room} vant_room_check)
  endforeach()
endfunction()
