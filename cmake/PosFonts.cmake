# The design kit's fonts, placed in data/assets/fonts of the build folder:
# - Inter from Debian's fonts-inter, each weight the kit uses rewritten with fonttools so that its
#   plain digits are the tabular ones (Qt cannot switch on the "tnum" feature);
# - the Material Icons font from Debian's fonts-material-design-icons-iconfont, as it is.
set(POS_INTER_DIR /usr/share/fonts/opentype/inter CACHE PATH "Folder of Debian's Inter faces")
set(POS_ICON_FONT /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf
    CACHE FILEPATH "The icon font the kit maps its icon names to")

# Debian's fonttools lives in the system interpreter; a virtual environment's python may lack it.
set(_candidates /usr/bin/python3)
find_program(_path_python python3)
if(_path_python)
  list(APPEND _candidates ${_path_python})
endif()
set(POS_FONT_PYTHON "" CACHE FILEPATH "A python3 that can import fontTools")
if(NOT POS_FONT_PYTHON)
  foreach(_py IN LISTS _candidates)
    execute_process(COMMAND ${_py} -c "import fontTools" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(_rc EQUAL 0)
      set(POS_FONT_PYTHON ${_py} CACHE FILEPATH "A python3 that can import fontTools" FORCE)
      break()
    endif()
  endforeach()
endif()
if(NOT POS_FONT_PYTHON)
  message(FATAL_ERROR "No python3 with fontTools found: run scripts/deps.sh (python3-fonttools)")
endif()
if(NOT EXISTS ${POS_INTER_DIR}/Inter-Regular.otf OR NOT EXISTS ${POS_ICON_FONT})
  message(FATAL_ERROR "Inter or the icon font is missing: run scripts/deps.sh")
endif()

set(POS_FONTS_OUT ${CMAKE_BINARY_DIR}/data/assets/fonts)
set(_script ${PROJECT_SOURCE_DIR}/app/fonts/make_tabular_inter.py)
set(_outputs)
foreach(_face Regular Medium SemiBold Bold)
  set(_out ${POS_FONTS_OUT}/Inter-${_face}.otf)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${POS_FONTS_OUT}
    COMMAND ${POS_FONT_PYTHON} ${_script} ${POS_INTER_DIR}/Inter-${_face}.otf ${_out}
    DEPENDS ${_script} ${POS_INTER_DIR}/Inter-${_face}.otf
    COMMENT "Inter ${_face} with tabular figures" VERBATIM)
  list(APPEND _outputs ${_out})
endforeach()
set(_icons ${POS_FONTS_OUT}/MaterialIcons-Regular.ttf)
add_custom_command(OUTPUT ${_icons}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${POS_FONTS_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy ${POS_ICON_FONT} ${_icons}
  DEPENDS ${POS_ICON_FONT} VERBATIM)
list(APPEND _outputs ${_icons})
add_custom_target(app_fonts ALL DEPENDS ${_outputs})
install(DIRECTORY ${POS_FONTS_OUT}/ DESTINATION data/assets/fonts)
