# SPDX-License-Identifier: MIT
# The shared library's exports: a linker version script lets out the API
# in namespace vantwin alone, each name in the node VANTWIN_<major>
# (cmake/vantwin.map.in). The export annotations in the headers choose what
# of vantwin is API; the script keeps out whatever else a compiler would
# export (weak instances of std:: templates, GNU_UNIQUE tables). The list
# the library exports is in abi/vantwin.symbols (tools/update-abi).
if(BUILD_SHARED_LIBS)
  set(vantwin_version_script ${PROJECT_BINARY_DIR}/vantwin.map)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vantwin.map.in ${vantwin_version_script} @ONLY)
  target_link_options(vantwin PRIVATE "LINKER:--version-script=${vantwin_version_script}")
  if(NOT VANT_SANITIZE AND NOT VANT_FUZZ)
    # Every symbol it needs from the libraries it names (the sanitizers'
    # runtime comes with the program instead).
    target_link_options(vantwin PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(TARGET vantwin APPEND PROPERTY LINK_DEPENDS ${vantwin_version_script})
endif()
