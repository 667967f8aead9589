# zam_embed(<target> <function> NAME FILE [NAME FILE ...])
# Compiles the files into <target> as read-only resources. The generated source defines
# `std::span<const TResourceEntry> <function>()` (declare it in a header of the target);
# names are stored as given, and FindResource (platform/rtl/Resources.h) ignores case.
set(ZAM_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_generate.cmake)
function(zam_embed target function)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${function}_resources.cpp)
  set(args ${ARGN})
  set(files)
  set(encoded)
  while(args)
    list(POP_FRONT args name file)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND files ${file})
    list(APPEND encoded "${name}=${file}")
  endwhile()
  string(REPLACE ";" "|" encoded "${encoded}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DFUNCTION=${function} "-DPAIRS=${encoded}" -P ${ZAM_EMBED_SCRIPT}
    DEPENDS ${files} ${ZAM_EMBED_SCRIPT}
    COMMENT "Embedding resources for ${function}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
