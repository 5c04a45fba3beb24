# SPDX-License-Identifier: MIT
# The rooms of the house as targets. Each room's headers are reachable
# only through a directory of links of its own, given to the room and to the
# rooms built on it and to nobody else, so that a room that includes the
# header of a room above it fails to compile.

# vant_room(NAME PREFIX dir HEADERS h... SOURCES s... PUBLIC r... PRIVATE r...)
#   NAME_headers  an interface target: the room's include directory, with
#                 the rooms its headers include (PUBLIC)
#   NAME          an object library of the sources, which may also include
#                 the headers of the PRIVATE rooms
# Headers are linked under PREFIX (vantwin/ for the library's rooms), at the
# path they have in the source tree.
function(vant_room name)
  cmake_parse_arguments(PARSE_ARGV 1 room "" "PREFIX" "HEADERS;SOURCES;PUBLIC;PRIVATE")
  set(farm ${PROJECT_BINARY_DIR}/rooms/${name})
  foreach(header IN LISTS room_HEADERS)
    set(link ${farm}/${room_PREFIX}${header})
    get_filename_component(dir ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${link} SYMBOLIC)
  endforeach()
  add_library(${name}_headers INTERFACE)
  target_include_directories(${name}_headers INTERFACE $<BUILD_INTERFACE:${farm}>)
  target_compile_features(${name}_headers INTERFACE cxx_std_20)
  foreach(dependency IN LISTS room_PUBLIC)
    target_link_libraries(${name}_headers INTERFACE ${dependency}_headers)
  endforeach()
  if(room_SOURCES)
    add_library(${name} OBJECT ${room_SOURCES})
    target_link_libraries(${name} PUBLIC ${name}_headers)
    foreach(dependency IN LISTS room_PRIVATE)
      target_link_libraries(${name} PRIVATE ${dependency}_headers)
    endforeach()
  endif()
endfunction()
