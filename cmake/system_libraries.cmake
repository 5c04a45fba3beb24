# SPDX-License-Identifier: MIT
# The system libraries the window library links, as imported targets; their
# headers are checked here so that a missing -dev package is named at once.
include(CheckIncludeFileCXX)
foreach(header term.h attr/libattr.h acl/libacl.h)
  string(MAKE_C_IDENTIFIER "VANT_HAVE_${header}" found)
  check_include_file_cxx(${header} ${found})
  if(NOT ${found})
    message(FATAL_ERROR "${header} is missing: install ncurses, libattr and libacl for development "
                        "(Debian: libncurses-dev libattr1-dev libacl1-dev)")
  endif()
endforeach()
set(VANTWIN_STATIC_TINFO ${VANT_STATIC_RUNTIME})
include(${CMAKE_CURRENT_LIST_DIR}/vantwinDependencies.cmake)
set(vantwin_system_libraries vantwin::tinfo vantwin::attr vantwin::acl)
