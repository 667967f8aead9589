# The layers, lowest first: platform -> core -> package -> apps. A library may link only
# libraries of its own layer or below (checked when configuring), and its sources may
# include only the headers of the libraries it links, its own included; a detail/ header
# belongs to its library alone, to its sources and other detail/ headers, never to a public
# header that would pass it on (checked by the target layer_check, part of every build, by
# cmake/check_layers.cmake). Every library's include folder is the project root, so the
# compiler alone would find any detail/ header from any target: layer_check is what refuses
# it, however the name is spelt. Tests and benchmarks may look into the detail/ headers of
# what they test.

# The layer's rank of a folder relative to the project root; -1 outside the layers.
function(zam_layer_rank dir out)
  if(dir MATCHES "^platform/")
    set(${out} 0 PARENT_SCOPE)
  elseif(dir MATCHES "^core(/|$)")
    set(${out} 1 PARENT_SCOPE)
  elseif(dir MATCHES "^package/")
    set(${out} 2 PARENT_SCOPE)
  elseif(dir MATCHES "^apps(/|$)")
    set(${out} 3 PARENT_SCOPE)
  else()
    set(${out} -1 PARENT_SCOPE)
  endif()
endfunction()

# Called by zam_library: remembers the folder and the project libraries it links.
function(zam_layer_register name dir deps)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(own)
  foreach(d ${deps})
    if(d MATCHES "^zam_")
      list(APPEND own ${d})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZAM_LAYER_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY ZAM_LAYER_DIR_${name} ${rel})
  set_property(GLOBAL PROPERTY ZAM_LAYER_DEPS_${name} ${own})
endfunction()

# The folders of name and of every project library it links, directly or not.
function(zam_layer_reach name out)
  set(seen ${name})
  set(todo ${name})
  while(todo)
    list(POP_FRONT todo n)
    get_property(deps GLOBAL PROPERTY ZAM_LAYER_DEPS_${n})
    foreach(d ${deps})
      if(NOT d IN_LIST seen)
        list(APPEND seen ${d})
        list(APPEND todo ${d})
      endif()
    endforeach()
  endwhile()
  set(dirs)
  foreach(n ${seen})
    get_property(dir GLOBAL PROPERTY ZAM_LAYER_DIR_${n})
    list(APPEND dirs ${dir})
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# After every library is defined: refuses a link up a layer, and adds layer_check.
function(zam_check_layers)
  get_property(libs GLOBAL PROPERTY ZAM_LAYER_LIBRARIES)
  set(rules "")
  set(files)
  foreach(n ${libs})
    get_property(dir GLOBAL PROPERTY ZAM_LAYER_DIR_${n})
    get_property(deps GLOBAL PROPERTY ZAM_LAYER_DEPS_${n})
    zam_layer_rank(${dir} rank)
    foreach(d ${deps})
      get_property(ddir GLOBAL PROPERTY ZAM_LAYER_DIR_${d})
      zam_layer_rank("${ddir}" drank)
      if(drank GREATER rank)
        message(FATAL_ERROR "${n} (${dir}) links ${d} (${ddir}), a higher layer: "
                            "dependencies point down only (platform -> core -> package -> apps).")
      endif()
    endforeach()
    zam_layer_reach(${n} reach)
    string(APPEND rules "${dir}|${reach}\n")
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h
         ${PROJECT_SOURCE_DIR}/${dir}/*.hpp ${PROJECT_SOURCE_DIR}/${dir}/*.inc
         ${PROJECT_SOURCE_DIR}/${dir}/*.ipp ${PROJECT_SOURCE_DIR}/${dir}/*.cpp
         ${PROJECT_SOURCE_DIR}/${dir}/*.cc)
    list(APPEND files ${srcs})
  endforeach()
  # The applications and the developer tools may use every library (never its detail/
  # headers); no library may use them.
  foreach(top apps tools)
    string(APPEND rules "${top}|*\n")
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${top}/*.h
         ${PROJECT_SOURCE_DIR}/${top}/*.hpp ${PROJECT_SOURCE_DIR}/${top}/*.inc
         ${PROJECT_SOURCE_DIR}/${top}/*.ipp ${PROJECT_SOURCE_DIR}/${top}/*.cpp
         ${PROJECT_SOURCE_DIR}/${top}/*.cc)
    list(APPEND files ${srcs})
  endforeach()
  set(rules_file ${PROJECT_BINARY_DIR}/layers.txt)
  file(WRITE ${rules_file}.new "${rules}")
  file(COPY_FILE ${rules_file}.new ${rules_file} ONLY_IF_DIFFERENT)
  set(stamp ${PROJECT_BINARY_DIR}/layers.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DRULES=${rules_file}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${rules_file} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking that includes point down the layers"
    VERBATIM)
  add_custom_target(layer_check ALL DEPENDS ${stamp})
endfunction()
