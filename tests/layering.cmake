# Checks the direction of the layers: a file that includes one header of a
# layer, compiled with the include roots of another layer's sources, must
# compile when that layer is the same or below it and fail for want of the
# header when it is above. The include roots come from the build
# (layer_roots.txt, one line LAYER=ROOT|ROOT... per layer); the direction
# that they must give is written here. No source under SOURCES may reach
# past its include roots with a path in an include.
#
# FLAGS holds the build's compile options, separated by "|" (such as the
# 32-bit x86 build's SSE2 arithmetic, which the headers check).
#
#   cmake -DROOTS=FILE -DSOURCES=SRC -DCOMPILER=CXX -DSTANDARD=-std=c++20 [-DFLAGS=A|B] -DWORK=DIR -P layering.cmake

# What each layer's sources may include, itself among them.
set(sees_bits bits)
set(sees_streams streams bits)
set(sees_system system streams bits)
set(sees_numbers numbers streams bits)
set(sees_records records system numbers streams bits)
set(sees_library library records system numbers streams bits)
set(sees_invocation invocation library records system numbers streams bits)
# One header of each layer, standing for all of them.
set(header_bits uint128.h)
set(header_streams status.h)
set(header_system system.h)
set(header_numbers arithmetic.h)
set(header_records conversion.h)
set(header_library outcome.h)
set(header_invocation invocation.h)
set(layers bits streams system numbers records library invocation)

file(STRINGS "${ROOTS}" lines)
file(MAKE_DIRECTORY "${WORK}")
set(faults)
foreach(line ${lines})
  string(REGEX MATCH "^([a-z]+)=(.*)$" matched "${line}")
  set(from ${CMAKE_MATCH_1})
  string(REPLACE "|" ";" roots "${CMAKE_MATCH_2}")
  list(FIND layers ${from} known)
  if(known EQUAL -1)
    message(FATAL_ERROR "unknown layer ${from} in ${ROOTS}")
  endif()
  string(REPLACE "|" ";" flags "${FLAGS}")
  foreach(root ${roots})
    list(APPEND flags "-I${root}")
  endforeach()
  foreach(to ${layers})
    set(probe "${WORK}/${from}_includes_${to}.cpp")
    file(WRITE "${probe}" "#include \"${header_${to}}\"\n")
    execute_process(COMMAND ${COMPILER} ${STANDARD} -fsyntax-only ${flags} "${probe}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    list(FIND sees_${from} ${to} allowed)
    if(allowed GREATER -1 AND NOT status EQUAL 0)
      list(APPEND faults "${from} cannot include ${header_${to}} of ${to}:\n${output}")
    elseif(allowed EQUAL -1 AND status EQUAL 0)
      list(APPEND faults "${from} can include ${header_${to}} of ${to}, a layer above it or beside it")
    elseif(allowed EQUAL -1 AND NOT output MATCHES "${header_${to}}.*(No such file|not found)")
      list(APPEND faults "${from} including ${header_${to}} of ${to} failed, but not for want of it:\n${output}")
    endif()
  endforeach()
endforeach()
file(GLOB_RECURSE sources "${SOURCES}/*.h" "${SOURCES}/*.cpp")
foreach(source ${sources})
  # The C interface's public header is included as installed, zabs/zabs.h.
  file(STRINGS "${source}" paths REGEX "^#include \"[^\"]*/")
  list(FILTER paths EXCLUDE REGEX "^#include \"zabs/zabs.h\"$")
  if(paths)
    list(APPEND faults "${source}: ${paths} (a layer's headers are included by name alone)")
  endif()
endforeach()
list(LENGTH lines count)
list(LENGTH layers expected)
if(NOT count EQUAL expected)
  list(APPEND faults "${ROOTS} names ${count} layers, not ${expected}")
endif()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "${report}")
endif()
