# Settings every target of ours shares: strict warnings and the Qt headers precompiled.
function(pos_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(POS_PCH)
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pos_pch.h)
  endif()
endfunction()

# Collect the sources below DIR (a path relative to the calling folder), optionally leaving out
# sub-folders. New files are picked up at the next build without editing any list.
function(pos_collect_sources out dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(FILTER _files EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${_ex}/")
  endforeach()
  set(${out} ${_files} PARENT_SCOPE)
endfunction()
