# Settings every target of ours shares: strict warnings (errors with POS_WERROR) and the Qt
# headers precompiled.
# Options: PCH_FILE <header> instead of the common one, NO_PCH for targets of one or two files, PCH_FROM <target> to reuse another target's
# precompiled header (same flags), which the test executables do with test_support's.
function(pos_target_defaults target)
  cmake_parse_arguments(ARG "NO_PCH" "PCH_FROM;PCH_FILE" "" ${ARGN})
  # Unity builds include .cpp files into one source, which GCC then takes for headers and warns
  # about coroutine frames holding file-local types; that warning says nothing about our code.
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(POS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Services built ahead of the flows that use them hold their collaborators already; clang
    # alone calls such a field unused.
    target_compile_options(${target} PRIVATE -Wno-unused-private-field)
  endif()
  if(NOT POS_PCH OR ARG_NO_PCH)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Without a timestamp in the precompiled header the compiler cache can store what uses it.
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  if(ARG_PCH_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_PCH_FROM})
  elseif(ARG_PCH_FILE)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH_FILE})
  else()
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

# Links a program of tests or tooling from the application's objects as plain code. The reader's
# objects also carry link-time optimisation data for the program; GCC's linker plugin would
# otherwise optimise them again at every such link (about half a minute of processor time for
# each of the test programs, and no compiler cache spares it). lld, where present, links these
# programs in about a second.
find_program(POS_LLD ld.lld)
function(pos_plain_link target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE -fno-lto)
  endif()
  if(POS_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
endfunction()
