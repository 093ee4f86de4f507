# add_clap_test_plugin(NAME SOURCES...): a CLAP module the tests load, the one
# file <build>/TestPlugins/NAME.clap (target NAMEClap, beside the VST3 module
# of the same name). It exports clap_entry and the test-only functions;
# programs that load test plug-ins depend on the target list in the global
# property VELK_CLAP_TEST_PLUGINS.
function(add_clap_test_plugin name)
  set(target ${name}Clap)
  add_library(${target} MODULE ${ARGN} ${PROJECT_SOURCE_DIR}/Tests/TestPlugins/TestPluginLog.cpp)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} PREFIX "" SUFFIX ".clap"
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${VELK_TEST_PLUGINS_DIR})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Tests/TestPlugins ${PROJECT_SOURCE_DIR}/Sources/CVST3)
  velk_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY VELK_CLAP_TEST_PLUGINS ${target})
endfunction()
