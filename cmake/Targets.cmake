# Sources are found by folder, so adding a file never needs a CMake edit.
function(velk_glob out)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${ARGN})
  list(SORT _files)
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# Precompiled standard headers: most of a translation unit's compile time here
# is spent parsing the same library headers again. Only headers that never
# change go in, so editing our own headers rebuilds no more than before.
set(VELK_STD_PCH
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring> <filesystem>
  <functional> <map> <memory> <mutex> <optional> <set> <span> <string> <string_view>
  <unordered_map> <unordered_set> <utility> <variant> <vector>)

# For C++-only targets.
function(velk_precompile target)
  target_precompile_headers(${target} PRIVATE ${VELK_STD_PCH} ${ARGN})
endfunction()

# A layer's targets share one precompiled header: one target makes it, the
# others reuse it. They must agree on what shapes it (-fPIC, the optimisation
# level, macros the headers read); -Winvalid-pch reports when they do not.
function(velk_reuse_precompiled target donor)
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()

# The standard headers precompiled once for the position-independent
# libraries. A target of its own, with no dependencies, so no library's
# private macros (spdlog's, for one) end up in the header the others reuse.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/VelkStdPch.cpp CONTENT "// Compiles the shared standard header.\n")
add_library(VelkStdPch OBJECT ${CMAKE_BINARY_DIR}/VelkStdPch.cpp)
set_target_properties(VelkStdPch PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Our warning flags too: -Wpedantic changes which macros the compiler predefines.
velk_warnings(VelkStdPch)
velk_precompile(VelkStdPch)

# Test programs and the developer driver are glue around the libraries, which
# keep their full optimisation; their own code is not optimised at all, since
# code generation is most of what compiling them costs: on two cores the
# coordination tests' batches took 284 s of processor time unoptimised
# against 609 s at -O1.
function(velk_light_optimisation target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O0>)
endfunction()

# The larger targets' unity batches hold twice the usual number of sources:
# each batch parses the shared headers (and in the optimised libraries
# optimises every inline function it uses) again, about 3 s of processor time
# a batch, while the work of their own code stays the same (a batch of 16
# coordination sources took 30 s against 73 s for the same files one by one).
function(velk_large_batches target)
  if(CMAKE_UNITY_BUILD_BATCH_SIZE GREATER 0)
    math(EXPR _batch "${CMAKE_UNITY_BUILD_BATCH_SIZE} * 2")
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${_batch})
  endif()
endfunction()

# Unity builds (CMAKE_UNITY_BUILD, on in the ci preset) compile a target's
# sources in batches, so the headers they share are parsed once per batch
# rather than once per file. Sources under the folders given here (relative
# to the target's source folder) compile on their own instead, whatever files
# those folders come to hold.
function(velk_unity_skip_folders target)
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  foreach(_folder ${ARGN})
    cmake_path(ABSOLUTE_PATH _folder BASE_DIRECTORY ${_dir} OUTPUT_VARIABLE _folder_abs)
    foreach(_src ${_srcs})
      cmake_path(ABSOLUTE_PATH _src BASE_DIRECTORY ${_dir} OUTPUT_VARIABLE _abs)
      cmake_path(IS_PREFIX _folder_abs ${_abs} NORMALIZE _under)
      if(_under)
        set_source_files_properties(${_abs} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
