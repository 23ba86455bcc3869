# Checks that a layer cannot reach the layers it may not use, by compiling
# probe files (cmake -P): every header of MUST_FAIL (one of each such layer)
# must fail with the layer's include roots for being not found. (That each
# header compiles on its own is proved by the build: cmake/layers.cmake.)
# Lists are joined by "|".
#   cmake -DCOMPILER=... -DROOTS=... -DMUST_FAIL=... -DWORK=dir -P probe.cmake
string(REPLACE "|" ";" roots "${ROOTS}")
string(REPLACE "|" ";" must_fail "${MUST_FAIL}")
set(include_flags)
foreach(root ${roots})
  list(APPEND include_flags -I${root})
endforeach()
file(MAKE_DIRECTORY ${WORK})

# probe(HEADER RESULT OUTPUT)
function(probe header result output)
  string(MAKE_C_IDENTIFIER ${header} name)
  set(source ${WORK}/${name}_unreachable.cc)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only
                          ${include_flags} ${source}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${rc} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

set(faults 0)
foreach(header ${must_fail})
  probe(${header} rc out)
  string(REGEX MATCH "${header}['\"]? ?(file not found|: No such file)"
         not_found "${out}")
  if(NOT rc EQUAL 0 AND not_found)
    message(STATUS "not found, as it must be: ${header}")
  elseif(rc EQUAL 0)
    message(SEND_ERROR "reachable from this layer: ${header}")
    math(EXPR faults "${faults} + 1")
  else()
    message(SEND_ERROR "fails for another reason: ${header}\n${out}")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include probes went wrong")
endif()
