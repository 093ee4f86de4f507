# Fails when one of FILES has no dynamic section, or its dynamic section needs
# a library whose name matches LIBRARIES (a regular expression); WHAT names
# those libraries in the failure.
foreach(_file IN LISTS FILES)
  execute_process(COMMAND readelf -d ${_file} OUTPUT_VARIABLE _section RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "readelf could not read ${_file}")
  endif()
  if(NOT _section MATCHES "NEEDED")
    message(FATAL_ERROR "no dynamic section in ${_file}")
  endif()
  if(_section MATCHES "${LIBRARIES}")
    message(FATAL_ERROR "${_file} needs ${WHAT}:\n${_section}")
  endif()
endforeach()
