# SPDX-License-Identifier: MIT
# Installs the window library as a package (headers under include/vantwin/,
# the library, an exported CMake package: find_package(vantwin CONFIG)
# gives vantwin::vantwin, a pkg-config file and the section 3 pages), its
# LICENSE, README and NEWS under share/doc/vantwin, and, where it is built,
# the program with its man page and documents. Three components, as the
# packages of a distribution split it: Runtime (the shared library and its
# documents), Development (what a module is built with, and vantwin-keys)
# and Program.
include(CMakePackageConfigHelpers)

set(vantwin_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vantwin)
set(vantwin_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(VANT_BUILD_PROGRAM)
  install(TARGETS vantstart RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Program)
  install(FILES ${PROJECT_BINARY_DIR}/man/vantstart.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Program)
  install(FILES LICENSE README.md NEWS DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Program)
endif()

set(vantwin_installed_libraries vantwin)
if(TARGET vantwin_static)
  list(APPEND vantwin_installed_libraries vantwin_static)
endif()
install(TARGETS ${vantwin_installed_libraries} EXPORT vantwinTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
# The library's licence goes wherever the library goes, with or without the program.
install(FILES LICENSE README.md NEWS DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vantwin COMPONENT Runtime)
# Each room's public headers, at the path they have in the tree (vantwin/...).
install(TARGETS ${vantwin_rooms} FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(FILES ${PROJECT_BINARY_DIR}/generated/vantwin/export.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantwin
  COMPONENT Development)
install(EXPORT vantwinTargets NAMESPACE vantwin:: DESTINATION ${vantwin_cmake_dir} COMPONENT Development)

# The library's manual, with its headers: vantwin(3) and a page per group,
# as many as man/ holds (a .3.in gets the version and date like vantstart.1).
file(GLOB vantwin_man3 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.3)
file(GLOB vantwin_man3_in CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.3.in)
foreach(page IN LISTS vantwin_man3_in)
  get_filename_component(name ${page} NAME_WLE)
  configure_file(${page} ${PROJECT_BINARY_DIR}/man/${name} @ONLY)
  list(APPEND vantwin_man3 ${PROJECT_BINARY_DIR}/man/${name})
endforeach()
if(vantwin_man3)
  install(FILES ${vantwin_man3} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT Development)
endif()

# The key printer, for a module's programmers, with its page.
install(PROGRAMS $<TARGET_FILE:show-keys> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME vantwin-keys
  COMPONENT Development)
install(FILES man/vantwin-keys.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Development)

# A static library's consumers link its system libraries too.
if(NOT BUILD_SHARED_LIBS OR TARGET vantwin_static)
  set(VANTWIN_STATIC ON)
else()
  set(VANTWIN_STATIC OFF)
endif()
configure_package_config_file(cmake/vantwinConfig.cmake.in ${PROJECT_BINARY_DIR}/vantwinConfig.cmake
  INSTALL_DESTINATION ${vantwin_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vantwinConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vantwinConfig.cmake ${PROJECT_BINARY_DIR}/vantwinConfigVersion.cmake
  cmake/vantwinDependencies.cmake DESTINATION ${vantwin_cmake_dir} COMPONENT Development)

# The .pc file, written for the prefix it is installed under
# (cmake/vantwin_pc.cmake). Static, the system libraries come along for the
# link only: their compile flags stay out. Beside a shared library, the
# static archive's are what `pkg-config --static` adds.
set(vantwin_pc_libs_private "")
if(VANTWIN_STATIC)
  # The libraries as they were found (libtinfo, or ncurses where it has none).
  set(vantwin_pc_libs_private "Libs.private:")
  foreach(dependency IN LISTS vantwin_dependency_names)
    get_filename_component(file "${VANTWIN_${dependency}_LIBRARY}" NAME)
    string(REGEX REPLACE "^lib([^.]+)\\..*$" "\\1" library "${file}")
    string(APPEND vantwin_pc_libs_private " -l${library}")
  endforeach()
endif()
configure_file(cmake/vantwin.pc.in ${PROJECT_BINARY_DIR}/vantwin.pc.in @ONLY)
install(CODE "
  set(vantwin_pc_body [[${PROJECT_BINARY_DIR}/vantwin.pc.in]])
  set(vantwin_pc_out [[${PROJECT_BINARY_DIR}/vantwin.pc]])
  set(vantwin_pc_libdir [[${CMAKE_INSTALL_LIBDIR}]])
  set(vantwin_pc_includedir [[${CMAKE_INSTALL_INCLUDEDIR}]])
  include([[${PROJECT_SOURCE_DIR}/cmake/vantwin_pc.cmake]])" COMPONENT Development)
install(FILES ${PROJECT_BINARY_DIR}/vantwin.pc DESTINATION ${vantwin_pkgconfig_dir} COMPONENT Development)
