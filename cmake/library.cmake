# The library as it is installed: libsrtretime.so.1 and libsrtretime.a,
# srtretime.h, srtretime.pc, the CMake package srtretime::srtretime, and
# the manual pages. (Windows builds the tool alone, for its zip.)
include(GNUInstallDirs)

# The ABI version: the shared library's SONAME major, raised only when a
# program built against the library before would no longer work with it,
# apart from the release number.
set(SRTRETIME_SOVERSION 1)

find_program(GZIP_PROGRAM gzip)
# srtretime_manual_page(PAGE SECTION_DIR): man/PAGE, compressed as Debian
# keeps manual pages, installed in share/man/SECTION_DIR.
function(srtretime_manual_page page section_dir)
  if(NOT GZIP_PROGRAM)
    message(FATAL_ERROR "gzip is needed to install the manual pages")
  endif()
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/${page}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/man/${page} > ${PROJECT_BINARY_DIR}/${page}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}
    VERBATIM)
  string(REPLACE "." "_" target manual_${page})
  add_custom_target(${target} ALL DEPENDS ${PROJECT_BINARY_DIR}/${page}.gz)
  install(FILES ${PROJECT_BINARY_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${section_dir})
endfunction()

if(WIN32)
  return()
endif()

# Only the API's names are exported, each under the version node
# SRTRETIME_1; everything else stays inside.
set(srtretime_version_script ${PROJECT_SOURCE_DIR}/lib/srtretime.map)
add_library(srtretime_shared SHARED $<TARGET_OBJECTS:srtretime_core> $<TARGET_OBJECTS:srtretime_host>)
add_library(srtretime_static STATIC $<TARGET_OBJECTS:srtretime_core> $<TARGET_OBJECTS:srtretime_host>)
set_target_properties(srtretime_shared PROPERTIES OUTPUT_NAME srtretime EXPORT_NAME srtretime
                      VERSION ${PROJECT_VERSION} SOVERSION ${SRTRETIME_SOVERSION}
                      LINK_DEPENDS ${srtretime_version_script})
set_target_properties(srtretime_static PROPERTIES OUTPUT_NAME srtretime EXPORT_NAME srtretime_static)
target_link_options(srtretime_shared PRIVATE -Wl,--version-script=${srtretime_version_script}
                    -Wl,--no-undefined -Wl,--as-needed -Wl,--gc-sections)
if(srtretime_ipo AND CMAKE_BUILD_TYPE STREQUAL "Release")
  set_property(TARGET srtretime_shared PROPERTY INTERPROCEDURAL_OPTIMIZATION TRUE)
endif()
foreach(target srtretime_shared srtretime_static)
  target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
# A static link needs the C++ runtime and the maths library besides.
target_link_libraries(srtretime_static INTERFACE $<INSTALL_INTERFACE:stdc++> $<INSTALL_INTERFACE:m>)

install(TARGETS srtretime_shared srtretime_static EXPORT srtretime_targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/srtretime.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# pkg-config: written at install time, for the prefix given then
# (cmake --install --prefix), with libdir and includedir under ${prefix}
# where the install folders are relative, as given where absolute.
install(CODE "set(srtretime_pc_in \"${PROJECT_SOURCE_DIR}/cmake/srtretime.pc.in\")
  set(srtretime_pc_out \"${PROJECT_BINARY_DIR}/srtretime.pc\")
  set(srtretime_pc_dirs \"${CMAKE_INSTALL_LIBDIR};${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/write_pc.cmake\")")
install(FILES ${PROJECT_BINARY_DIR}/srtretime.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The CMake package: find_package(srtretime) gives srtretime::srtretime
# (shared) and srtretime::srtretime_static; a version is compatible with
# another of the same major, which is the ABI version.
include(CMakePackageConfigHelpers)
set(srtretime_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/srtretime)
install(EXPORT srtretime_targets NAMESPACE srtretime:: DESTINATION ${srtretime_package_dir}
        FILE srtretime-targets.cmake)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/srtretime-config.cmake.in
                              ${PROJECT_BINARY_DIR}/srtretime-config.cmake INSTALL_DESTINATION ${srtretime_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/srtretime-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/srtretime-config.cmake ${PROJECT_BINARY_DIR}/srtretime-config-version.cmake
        DESTINATION ${srtretime_package_dir})

srtretime_manual_page(srtretime.3 man3)
