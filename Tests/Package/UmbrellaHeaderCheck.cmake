# The public header check must fail, naming the header, for each way the umbrella header and the
# private list can fall out of step with Source/Classes; and pass for the tree as it is.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(READ ${SOURCE_DIR}/Orvex.h umbrella)
file(READ ${PRIVATE_LIST} private)

# name, umbrella text, private list text, text the failure must contain ("" when it must pass)
function(check name umbrella_text private_text expected)
  file(WRITE ${WORK_DIR}/${name}.h "${umbrella_text}")
  file(WRITE ${WORK_DIR}/${name}.txt "${private_text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DUMBRELLA=${WORK_DIR}/${name}.h
      -DPRIVATE_LIST=${WORK_DIR}/${name}.txt -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " said "${out}${err}")
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "${name}: the check failed on a complete umbrella header:\n${out}${err}")
    endif()
  elseif(rc EQUAL 0)
    message(SEND_ERROR "${name}: the check passed; expected a failure naming \"${expected}\"")
  else()
    string(FIND "${said}" "${expected}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${name}: the failure does not say \"${expected}\":\n${out}${err}")
    endif()
  endif()
endfunction()

check(complete "${umbrella}" "${private}" "")

string(REPLACE "#include \"Classes/Math/Quat.h\"\n" "" without_quat "${umbrella}")
check(header-left-out "${without_quat}" "${private}"
  "Classes/Math/Quat.h is neither in the umbrella header nor on the private list")

string(REGEX REPLACE "(Classes/Core/TextAlgorithms.h):[^\n]*" "\\1" no_reason "${private}")
check(private-without-reason "${umbrella}" "${no_reason}" "Classes/Core/TextAlgorithms.h is on the private list without a reason")

check(private-gone "${umbrella}" "${private}Classes/Core/Gone.h: removed long ago\n"
  "Classes/Core/Gone.h is on the private list but no longer exists")

check(private-and-public "${umbrella}#include \"Classes/Core/TextAlgorithms.h\"\n" "${private}"
  "Classes/Core/TextAlgorithms.h is both included by the umbrella header and on the private list")

check(included-but-missing "${umbrella}#include \"Classes/Core/Gone.h\"\n" "${private}"
  "Classes/Core/Gone.h is included by the umbrella header but does not exist")

# A commented-out include does not count.
string(REPLACE "#include \"Classes/Math/Quat.h\"" "// #include \"Classes/Math/Quat.h\"" commented "${umbrella}")
check(commented-out "${commented}" "${private}" "Classes/Math/Quat.h is neither")
