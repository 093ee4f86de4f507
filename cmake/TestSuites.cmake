# One CTest entry per test suite of a GoogleTest program. A suite's tests share
# one process: starting a process that links the whole core (and for some
# suites, loading libtorch and a model) costs more than most tests themselves.
#
# velk_test_suites(<target>) in a CMakeLists registers the program; ctest
# lists its suites from the built program when it starts (so new tests need no
# re-configure) and keeps the list until the program changes.
#
# velk_test_suites_per_cpu_level(<target> <suite>...) names the suites of
# runtime-dispatched code: each runs once per processor level instead, as
# `<suite>@baseline`, `<suite>@avx2` and `<suite>@avx512` with VELK_CPU_LEVEL
# set, and a level the processor cannot execute is reported as skipped.
#
# velk_test_suite_costs(<target> <suite> <seconds>...) gives suites that run
# far longer than most a COST, so ctest starts them first rather than leaving
# them for the run's tail (on a fresh tree it has no times of its own yet).

set(VELK_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake")

function(velk_test_suites target)
  cmake_parse_arguments(arg "" "" "ENVIRONMENT" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(program "$<TARGET_FILE:${target}>")
  set(levels "$<JOIN:$<TARGET_PROPERTY:${target},VELK_CPU_LEVEL_SUITES>,|>")
  set(costs "$<JOIN:$<TARGET_PROPERTY:${target},VELK_SUITE_COSTS>,|>")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(EXISTS [==[${program}]==])
  if(NOT EXISTS [==[${base}_suites.cmake]==] OR [==[${program}]==] IS_NEWER_THAN [==[${base}_suites.cmake]==]
     OR [==[${base}_include.cmake]==] IS_NEWER_THAN [==[${base}_suites.cmake]==])
    include([==[${VELK_TEST_SUITES_SCRIPT}]==])
    velk_write_test_suites([==[${program}]==] [==[${base}_suites.cmake]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==] [==[${arg_ENVIRONMENT}]==] [==[${levels}]==] [==[${costs}]==])
  endif()
  include([==[${base}_suites.cmake]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

function(velk_test_suites_per_cpu_level target)
  set_property(TARGET ${target} APPEND PROPERTY VELK_CPU_LEVEL_SUITES ${ARGN})
endfunction()

function(velk_test_suite_costs target)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "velk_test_suite_costs(${target}) takes suite and seconds pairs, not: ${ARGN}")
  endif()
  while(pairs)
    list(POP_FRONT pairs suite seconds)
    set_property(TARGET ${target} APPEND PROPERTY VELK_SUITE_COSTS "${suite}=${seconds}")
  endwhile()
endfunction()
