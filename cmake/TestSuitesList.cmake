# Included by ctest (see TestSuites.cmake): writes <list>, one add_test per
# suite of <program>, or one per processor level for the suites `levels`
# matches (names joined by '|'), with the COST `costs` gives a suite
# ("Suite=seconds" joined by '|').
function(velk_write_test_suites program list workdir environment levels costs)
  string(REPLACE "|" ";" costs "${costs}")
  execute_process(COMMAND "${program}" --gtest_list_tests
                  WORKING_DIRECTORY "${workdir}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Could not list the tests of ${program} (${status}):\n${listing}${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(content "")
  foreach(line IN LISTS lines)
    # Suite lines start at the margin ("Suite." or "Prefix/Suite.  # TypeParam = …");
    # test lines are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      set(cost "")
      foreach(pair IN LISTS costs)
        if(pair MATCHES "^(.*)=([0-9.]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
          set(cost " COST ${CMAKE_MATCH_2}")
        endif()
      endforeach()
      if(levels AND suite MATCHES "^(${levels})$")
        # The test programs skip every test, with a sentence naming the road,
        # where the processor cannot execute the level.
        foreach(level baseline avx2 avx512)
          string(APPEND content
            "add_test([==[${suite}@${level}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties([==[${suite}@${level}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
            " ENVIRONMENT [==[${environment};VELK_CPU_LEVEL=${level}]==]${cost}"
            " SKIP_REGULAR_EXPRESSION [==[road \\(VELK_CPU_LEVEL=${level}\\) is not executable on this processor]==])\n")
        endforeach()
      else()
        string(APPEND content
          "add_test([==[${suite}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
          "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
          " ENVIRONMENT [==[${environment}]==]${cost})\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${list}" "${content}")
endfunction()
