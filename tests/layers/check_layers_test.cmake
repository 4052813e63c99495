# The layer check over a small tree that holds one of each fault beside includes it must accept
# (a header of a PUBLIC dependency's PUBLIC dependency). cmake -DCHECK=<CheckLayers.cmake> -P <this file>
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/fixture -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with faults:\n${output}")
endif()
set(expected
  "src/top/top.cpp: includes \"stray/stray.hpp\" of stray, a layer that top does not depend on"
  "src/top/top.cpp: includes \"nowhere/missing.hpp\", which is in no layer under src/"
  "src/top/top.hpp: includes \"other/other.hpp\" of other, which top reaches only through a PRIVATE dependency"
  "src/top: top links side PUBLIC, but none of its headers includes one of side"
  "4 layer dependency faults")
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "missing from the report: ${line}\nreport:\n${output}")
  endif()
endforeach()
