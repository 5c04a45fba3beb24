# SPDX-License-Identifier: MIT
# Installs the program with its man page, and the window library as a
# package: headers under include/vantwin/, the static library, an exported
# CMake package (find_package(vantwin CONFIG) gives vantwin::vantwin) and a
# pkg-config file.
include(CMakePackageConfigHelpers)

set(vantwin_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vantwin)
set(vantwin_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS vantstart RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/vantstart.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(TARGETS vantwin EXPORT vantwinTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${vantwin_include_dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantwin)
install(EXPORT vantwinTargets NAMESPACE vantwin:: DESTINATION ${vantwin_cmake_dir})

configure_package_config_file(cmake/vantwinConfig.cmake.in ${PROJECT_BINARY_DIR}/vantwinConfig.cmake
  INSTALL_DESTINATION ${vantwin_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vantwinConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vantwinConfig.cmake ${PROJECT_BINARY_DIR}/vantwinConfigVersion.cmake
  DESTINATION ${vantwin_cmake_dir})

# The .pc file finds its prefix from where it lies, so that any
# --prefix given to cmake --install holds.
file(RELATIVE_PATH vantwin_pc_to_prefix /${vantwin_pkgconfig_dir} /)
string(REGEX REPLACE "/$" "" vantwin_pc_to_prefix "${vantwin_pc_to_prefix}")
configure_file(cmake/vantwin.pc.in ${PROJECT_BINARY_DIR}/vantwin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vantwin.pc DESTINATION ${vantwin_pkgconfig_dir})
