# cmake -DROOT=<project> -DRULES=<build>/layers.txt -P check_layers.cmake
#
# RULES has a line per library: its folder, '|', the folders it may include from (its own and
# those of the libraries it links; '*' for all). Every #include of a file in a listed folder
# that names a file in another listed folder must name one it may include from, and not a
# detail/ header of another folder; a library's own detail/ headers are included by its
# sources and its other detail/ headers only, never by a public header, which would pass them
# on to its includers. Every library's headers are found from the project root,
# so a detail/ header is reachable by path from any target: this check is what keeps it
# private. It reads the name as the compiler would find it, so neither <...> nor a spelling
# such as "./a//b" gets past it, and it refuses an #include of a macro, whose header it
# cannot know. Exits with an error listing every include that breaks a rule.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${RULES} lines)
set(folders)
foreach(line ${lines})
  string(REPLACE "|" ";" parts "${line}")
  list(GET parts 0 dir)
  list(SUBLIST parts 1 -1 reach)
  list(APPEND folders ${dir})
  set(reach_${dir} ${reach})
endforeach()

# The listed folder a path lies in (the longest that matches); empty when none.
function(owner path out)
  set(best "")
  foreach(f ${folders})
    string(LENGTH "${f}" n)
    string(LENGTH "${best}" b)
    if((path MATCHES "^${f}/") AND n GREATER b)
      set(best ${f})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(errors "")
foreach(dir ${folders})
  file(GLOB_RECURSE srcs RELATIVE ${ROOT} ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.hpp
       ${ROOT}/${dir}/*.inc ${ROOT}/${dir}/*.ipp ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.cc)
  foreach(src ${srcs})
    owner(${src} home)
    if(NOT home STREQUAL dir)
      continue()  # a nested library's file: checked with its own folder
    endif()
    set(reach ${reach_${dir}})
    # A header outside detail/: what it includes, its includers get too.
    set(public FALSE)
    if(src MATCHES "\\.(h|hpp|inc|ipp)$" AND NOT src MATCHES "/detail/")
      set(public TRUE)
    endif()
    file(STRINGS ${ROOT}/${src} includes REGEX "^[ \t]*#[ \t]*(include|include_next|import)([ \t<\"]|$)")
    foreach(inc ${includes})
      string(STRIP "${inc}" spelt)
      if(NOT inc MATCHES "^[ \t]*#[ \t]*[a-z_]+[ \t]*([\"<])([^\">]*)[\">]")
        string(APPEND errors "  ${src}: ${spelt}: name the header itself, in quotes\n")
        continue()
      endif()
      set(path "${CMAKE_MATCH_2}")
      if(path MATCHES "(^|/)\\.\\.(/|$)")
        string(APPEND errors "  ${src}: ${spelt}: name headers from the project root\n")
        continue()
      endif()
      # As the compiler finds it: "./a//b" is "a/b".
      string(REGEX REPLACE "/+" "/" path "${path}")
      string(REGEX REPLACE "(^|/)(\\./)+" "\\1" path "${path}")
      owner(${path} target)
      if(target STREQUAL dir AND path MATCHES "/detail/" AND public)
        string(APPEND errors "  ${src}: ${spelt}: a public header would hand its library's "
                             "detail header to every file that includes it\n")
        continue()
      endif()
      if(target STREQUAL "" OR target STREQUAL dir)
        continue()
      endif()
      if(path MATCHES "/detail/")
        string(APPEND errors
               "  ${src}: ${spelt}: a detail header of ${target}, private to it\n")
      elseif(NOT "*" IN_LIST reach AND NOT target IN_LIST reach)
        string(APPEND errors "  ${src}: ${spelt}: ${dir} does not link ${target}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Includes that break the layers (platform -> core -> package -> apps):\n"
                      "${errors}")
endif()
