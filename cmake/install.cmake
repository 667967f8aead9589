# `cmake --install` puts the libraries, their headers (under include/, by the same paths as in
# the tree: "platform/web/Web.h") and a CMake package, so that another project writes
#   find_package(NorvelIWSecurity REQUIRED)
#   target_link_libraries(app PRIVATE zam::security zam::password zam::web zam::core)
# The browser's script and style sheet and the icons are compiled into the libraries; nothing
# else is read at run time. Tests, benchmarks, tools and the applications are not installed.
include(CMakePackageConfigHelpers)

set(ZAM_PACKAGE NorvelIWSecurity)
set(ZAM_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${ZAM_PACKAGE})

# After every library is defined (they register themselves, cmake/layers.cmake).
function(zam_install_package)
  get_property(libs GLOBAL PROPERTY ZAM_LAYER_LIBRARIES)
  install(TARGETS ${libs} EXPORT ${ZAM_PACKAGE}Targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  foreach(n ${libs})
    get_property(dir GLOBAL PROPERTY ZAM_LAYER_DIR_${n})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${dir}
         ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    foreach(h ${headers})
      get_filename_component(sub ${h} DIRECTORY)
      install(FILES ${PROJECT_SOURCE_DIR}/${dir}/${h}
              DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${dir}/${sub})
    endforeach()
  endforeach()
  install(EXPORT ${ZAM_PACKAGE}Targets NAMESPACE zam:: DESTINATION ${ZAM_PACKAGE_DIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/${ZAM_PACKAGE}Config.cmake.in
                                ${PROJECT_BINARY_DIR}/${ZAM_PACKAGE}Config.cmake
                                INSTALL_DESTINATION ${ZAM_PACKAGE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/${ZAM_PACKAGE}ConfigVersion.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/${ZAM_PACKAGE}Config.cmake
                ${PROJECT_BINARY_DIR}/${ZAM_PACKAGE}ConfigVersion.cmake
          DESTINATION ${ZAM_PACKAGE_DIR})
endfunction()
