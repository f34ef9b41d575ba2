# Fails, naming each header, when a header under Source/Classes is neither included by the umbrella
# header nor listed as private with a reason, so a game that includes <Orvex.h> reaches every
# public class. Run as a script:
#   cmake -DSOURCE_DIR=<Source> -DUMBRELLA=<Orvex.h> -DPRIVATE_LIST=<PrivateHeaders.txt> [-DSTAMP=<file>] -P CheckUmbrellaHeader.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR UMBRELLA PRIVATE_LIST)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckUmbrellaHeader.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/Classes/*.h)
if(NOT headers)
  message(FATAL_ERROR "No headers under ${SOURCE_DIR}/Classes")
endif()

set(included "")
file(STRINGS ${UMBRELLA} lines)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
    list(APPEND included ${CMAKE_MATCH_1})
  endif()
endforeach()

set(problems "")
set(private "")
file(STRINGS ${PRIVATE_LIST} lines)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^[ \t]*([^: \t]+)[ \t]*:[ \t]*([^ \t].*)$")
    string(APPEND problems "  ${line}\n      is on the private list without a reason: write \"<path>: <why games never include it>\".\n")
    continue()
  endif()
  set(header ${CMAKE_MATCH_1})
  list(APPEND private ${header})
  if(NOT EXISTS ${SOURCE_DIR}/${header})
    string(APPEND problems "  ${header}\n      is on the private list but no longer exists: remove its line.\n")
  elseif(header IN_LIST included)
    string(APPEND problems "  ${header}\n      is both included by the umbrella header and on the private list: keep one.\n")
  endif()
endforeach()

foreach(header IN LISTS included)
  if(NOT header MATCHES "^Libraries/" AND NOT EXISTS ${SOURCE_DIR}/${header})
    string(APPEND problems "  ${header}\n      is included by the umbrella header but does not exist: remove its line.\n")
  endif()
endforeach()

foreach(header IN LISTS headers)
  if(NOT header IN_LIST included AND NOT header IN_LIST private)
    string(APPEND problems "  ${header}\n      is neither in the umbrella header nor on the private list.\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "Public header check failed:\n${problems}"
    "Fix: add a public header to ${UMBRELLA} as #include \"Classes/<Area>/<Name>.h\" in its "
    "subsystem's group (alphabetical within the group). A header that is implementation detail, or "
    "that includes Vulkan, X11, Lua or nlohmann/json.hpp, goes to ${PRIVATE_LIST} instead, as "
    "\"Classes/<Area>/<Name>.h: <the reason>\".")
endif()
if(DEFINED STAMP)
  file(TOUCH ${STAMP})
endif()
