# Compiler cache: the base dir and no-hash-dir settings let a fresh clone in
# another folder (as CI makes) hit the cache filled by an earlier build.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

# A fast linker. mold before 2.4 can start a program's read-only-after-
# relocation range on a page no segment maps (when thread-local storage that
# takes no file space comes first), and such a program fails to load with
# "cannot apply additional memory protection after relocation"; Debian 12
# ships 1.10. lld takes its place there.
find_program(MOLD_PROGRAM mold)
find_program(LLD_PROGRAM ld.lld)
set(_mold_fixed FALSE)
if(MOLD_PROGRAM)
  execute_process(COMMAND ${MOLD_PROGRAM} --version OUTPUT_VARIABLE _mold_version ERROR_QUIET)
  if(_mold_version MATCHES "mold ([0-9]+\\.[0-9]+)" AND CMAKE_MATCH_1 VERSION_GREATER_EQUAL 2.4)
    set(_mold_fixed TRUE)
  endif()
endif()
if(_mold_fixed)
  add_link_options(-fuse-ld=mold)
elseif(LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

# Some dependencies compile their users with -pthread, which defines
# _REENTRANT, which the standard headers read; every C++ target gets it, so
# all can share one precompiled header.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-pthread>)

if(VELK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VELK_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Warnings for our own targets only; third-party headers come in as SYSTEM.
function(velk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # In a unity build GCC takes the batched sources for headers, and then
  # reports every class there that uses a type from an anonymous namespace.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
  if(VELK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # g++ 12 at -O3 reports std::string copies inlined from libstdc++ as
    # overflows (GCC bugs 105329, 105651); they stay warnings, not errors.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=stringop-overflow -Wno-error=array-bounds -Wno-error=restrict>)
    endif()
  endif()
endfunction()
