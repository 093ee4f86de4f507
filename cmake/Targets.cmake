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
