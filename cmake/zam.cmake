include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

# One library target per source folder. Sources are globbed so that adding a file to a
# folder needs no edit here; CONFIGURE_DEPENDS re-runs the glob when files come and go.
function(zam_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  zam_layer_register(${name} ${dir} "${ARG_DEPS}")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  # Headers are included by their path from the top of the tree, here and once installed.
  target_include_directories(${name} ${scope} $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} ${scope} ${ARG_DEPS})
  # zam_security is zam::security, in this build and for an application using the package.
  string(REGEX REPLACE "^zam_" "" short ${name})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${short})
  add_library(zam::${short} ALIAS ${name})
endfunction()

# One GoogleTest executable per test folder, registered with CTest case by case. THREADS
# marks one whose code starts threads: its cases carry the label `threads`, it joins the
# target thread_tests, and it is the only kind a ThreadSanitizer build (ZAM_TSAN) registers.
function(zam_test name dir)
  cmake_parse_arguments(ARG "THREADS" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT srcs OR (ZAM_TSAN AND NOT ARG_THREADS))
    return()
  endif()
  set(labels)
  if(ARG_THREADS)
    set(labels LABELS threads)
    if(NOT TARGET thread_tests)
      add_custom_target(thread_tests)
    endif()
    add_dependencies(thread_tests ${name})
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ZAM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             ZAM_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300 ${labels} ${ARG_PROPERTIES})
endfunction()
