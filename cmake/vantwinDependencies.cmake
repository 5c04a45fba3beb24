# SPDX-License-Identifier: MIT
# The system libraries the window library links: ncurses' terminfo library
# (libtinfo) for the terminal's capabilities, libattr and libacl for
# keeping a file's attributes and ACL. Each becomes an imported target
# vantwin::<name>; included by the build and by the installed package of a
# static library, whose consumers link them too.
set(vantwin_dependency_names tinfo attr acl)
set(vantwin_tinfo_names tinfo tinfow ncursesw ncurses)
set(vantwin_attr_names attr)
set(vantwin_acl_names acl)
if(VANTWIN_STATIC_TINFO)
  # Linked in whole with the static C++ runtime, so that the program starts
  # without loading it.
  list(PREPEND vantwin_tinfo_names libtinfo.a)
endif()
foreach(dependency IN LISTS vantwin_dependency_names)
  if(NOT TARGET vantwin::${dependency})
    find_library(VANTWIN_${dependency}_LIBRARY NAMES ${vantwin_${dependency}_names} REQUIRED)
    add_library(vantwin::${dependency} UNKNOWN IMPORTED)
    set_target_properties(vantwin::${dependency} PROPERTIES IMPORTED_LOCATION "${VANTWIN_${dependency}_LIBRARY}")
  endif()
endforeach()
