# Every program of a ThreadSanitizer build carries the suppressions of the
# reports that come from outside our code (ThreadSanitizerDefaults.cpp).
function(_velk_collect_targets dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _velk_collect_targets(${_sub} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

function(velk_thread_sanitizer_defaults)
  _velk_collect_targets(${PROJECT_SOURCE_DIR} _all)
  foreach(_target IN LISTS _all)
    get_target_property(_type ${_target} TYPE)
    get_target_property(_imported ${_target} IMPORTED)
    if(_type STREQUAL "EXECUTABLE" AND NOT _imported)
      target_sources(${_target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/ThreadSanitizerDefaults.cpp)
      set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/ThreadSanitizerDefaults.cpp
                                  TARGET_DIRECTORY ${_target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
