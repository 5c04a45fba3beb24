# SPDX-License-Identifier: MIT
# cmake -DTABLE=rooms.cmake -DSOURCE=dir -P check_rooms.cmake
# Reads every #include of the project's own headers in every file of every
# room (<vantwin/...> and "...") and fails, naming each, where a room
# includes a header that is not its own or of a room it stands on. What the
# compiler would find on its include path does not matter: only the tables.
cmake_policy(SET CMP0057 NEW)
include(${TABLE})
set(problems "")
foreach(room IN LISTS rooms)
  foreach(file IN LISTS ${room}_files)
    file(STRINGS ${SOURCE}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*<(vantwin/[^>]+)>")
        set(header ${CMAKE_MATCH_1})
      elseif(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(header ${CMAKE_MATCH_1})
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        # One of ours spelled otherwise (the program's own through the source
        # root, or a room's without its vantwin/) is never allowed, whatever
        # room it is in; anything else is the system's.
        set(bare ${CMAKE_MATCH_1})
        if(EXISTS ${SOURCE}/${bare} OR EXISTS ${SOURCE}/vantwin/${bare})
          string(APPEND problems "  ${file} includes <${bare}>, which is spelled otherwise\n")
        endif()
        continue()
      else()
        continue()
      endif()
      if(NOT header IN_LIST ${room}_allowed)
        string(APPEND problems "  ${file} includes ${header}, which ${room} may not use\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "Includes against the direction of calls:\n${problems}")
endif()
