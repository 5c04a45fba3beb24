# SPDX-License-Identifier: MIT
# Installs the window library as a package (headers under include/vantwin/,
# the library, an exported CMake package: find_package(vantwin CONFIG)
# gives vantwin::vantwin, and a pkg-config file), and, where it is built,
# the program with its man page and documents.
include(CMakePackageConfigHelpers)

set(vantwin_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vantwin)
set(vantwin_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(VANT_BUILD_PROGRAM)
  install(TARGETS vantstart RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/man/vantstart.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES LICENSE README.md NEWS DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS vantwin EXPORT vantwinTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Each room's public headers, at the path they have in the tree.
install(TARGETS ${vantwin_rooms} FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantwin)
install(FILES ${PROJECT_BINARY_DIR}/generated/vantwin/export.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantwin)
install(EXPORT vantwinTargets NAMESPACE vantwin:: DESTINATION ${vantwin_cmake_dir})
# The library's manual, with its headers: vantwin(3) and a page per group.
install(FILES man/vantwin.3 man/vantwin_windows.3 man/vantwin_video.3 man/vantwin_keys.3 man/vantwin_session.3
              man/vantwin_text.3 man/vantwin_errors.3
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

# A static library's consumers link its system libraries too.
set(VANTWIN_SHARED ${BUILD_SHARED_LIBS})
configure_package_config_file(cmake/vantwinConfig.cmake.in ${PROJECT_BINARY_DIR}/vantwinConfig.cmake
  INSTALL_DESTINATION ${vantwin_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vantwinConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vantwinConfig.cmake ${PROJECT_BINARY_DIR}/vantwinConfigVersion.cmake
  cmake/vantwinDependencies.cmake DESTINATION ${vantwin_cmake_dir})

# The .pc file finds its prefix from where it lies, so that any
# --prefix given to cmake --install holds. Static, the system libraries
# come along for the link only: their compile flags stay out.
file(RELATIVE_PATH vantwin_pc_to_prefix /${vantwin_pkgconfig_dir} /)
string(REGEX REPLACE "/$" "" vantwin_pc_to_prefix "${vantwin_pc_to_prefix}")
set(vantwin_pc_libs_private "")
if(NOT BUILD_SHARED_LIBS)
  # The libraries as they were found (libtinfo, or ncurses where it has none).
  set(vantwin_pc_libs_private "Libs.private:")
  foreach(dependency IN LISTS vantwin_dependency_names)
    get_filename_component(file "${VANTWIN_${dependency}_LIBRARY}" NAME)
    string(REGEX REPLACE "^lib([^.]+)\\..*$" "\\1" library "${file}")
    string(APPEND vantwin_pc_libs_private " -l${library}")
  endforeach()
endif()
configure_file(cmake/vantwin.pc.in ${PROJECT_BINARY_DIR}/vantwin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vantwin.pc DESTINATION ${vantwin_pkgconfig_dir})
