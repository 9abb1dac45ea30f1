# Fails when a folder includes a header of a higher folder. Run as a test:
#   cmake -DSOURCE_DIR=<root> -P cmake/CheckLayers.cmake
# The layers, lowest first; a file may include its own layer and lower ones.
# Tests, fuzzers and benchmarks may also use the test helpers and the compiler.
set(layers
  base platform io vm framework
  libs/core/common libs/core/math libs/core/string libs/core/memblock libs/core/dos libs/core/system libs/core/arexx
  graphics display fx text events sound anim net plugins
  runtime tools tests bench)

function(layer_of path out)
  set(found -1)
  set(index 0)
  foreach(layer IN LISTS layers)
    string(LENGTH "${layer}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${layer}/")
      set(found ${index})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.inc)
set(violations "")
foreach(src IN LISTS sources)
  if(src MATCHES "^build")
    continue()
  endif()
  layer_of("${src}" own)
  if(own EQUAL -1)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${src} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    layer_of("${header}" target)
    if(target GREATER own)
      if(header MATCHES "^(tests/support|tools/lvc)/" AND src MATCHES "(_test\\.cpp|_fuzz\\.cpp|/bench/.*)$")
        continue()
      endif()
      list(APPEND violations "${src} includes ${header}")
    endif()
  endforeach()
endforeach()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that run upward:\n  ${text}")
endif()
