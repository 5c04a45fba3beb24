# SPDX-License-Identifier: MIT
# Run as the package is installed (install.cmake): writes vantwin.pc for the
# prefix it is installed under, which cmake --install --prefix may change.
# Under /usr or /usr/local the paths are plain absolute ones, which pkgconf
# knows as the system's and leaves out; under any other prefix they lead
# from where the file lies (${pcfiledir}), so that the tree can be moved.
# In: vantwin_pc_body (the configured vantwin.pc.in), vantwin_pc_out,
# vantwin_pc_libdir, vantwin_pc_includedir (relative, or absolute).
cmake_path(SET prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local" OR IS_ABSOLUTE "${vantwin_pc_libdir}")
  set(pc_prefix "${prefix}")
else()
  # From <libdir>/pkgconfig back up to the prefix.
  file(RELATIVE_PATH up "/${vantwin_pc_libdir}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(pc_prefix "\${pcfiledir}/${up}")
endif()
foreach(dir libdir includedir)
  if(IS_ABSOLUTE "${vantwin_pc_${dir}}")
    set(pc_${dir} "${vantwin_pc_${dir}}")
  else()
    set(pc_${dir} "\${prefix}/${vantwin_pc_${dir}}")
  endif()
endforeach()
# Read whole, not as a list of lines: a ';' in a flag must stay one.
file(READ "${vantwin_pc_body}" body)
string(REGEX REPLACE "(^|\n)#[^\n]*" "" body "${body}")
string(REGEX REPLACE "^\n+|\n+$" "" body "${body}")
file(WRITE "${vantwin_pc_out}" "prefix=${pc_prefix}\nlibdir=${pc_libdir}\nincludedir=${pc_includedir}\n\n${body}\n")
