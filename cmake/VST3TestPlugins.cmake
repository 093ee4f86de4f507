# add_vst3_test_plugin(NAME SOURCES...): a VST3 bundle the tests load, at
# <build>/TestPlugins/NAME.vst3/Contents/x86_64-linux/NAME.so. Only its VST3
# entry points and velkTestLog are exported. Programs that load test plug-ins
# depend on the target list in the global property VELK_VST3_TEST_PLUGINS and
# find the bundles under VELK_TEST_PLUGINS_DIR.
set(VELK_TEST_PLUGINS_DIR ${CMAKE_BINARY_DIR}/TestPlugins)

function(add_vst3_test_plugin name)
  add_library(${name} MODULE ${ARGN} $<TARGET_OBJECTS:VST3Interfaces>)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${VELK_TEST_PLUGINS_DIR}/${name}.vst3/Contents/x86_64-linux)
  target_include_directories(${name} SYSTEM PRIVATE ${VELK_VST3_INTERFACES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Tests/TestPlugins)
  velk_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY VELK_VST3_TEST_PLUGINS ${name})
endfunction()
