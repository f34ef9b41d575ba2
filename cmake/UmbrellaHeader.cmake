# Source/Orvex.h must include every public header (cmake/CheckUmbrellaHeader.cmake, private ones
# listed in cmake/PrivateHeaders.txt). The engine library waits for the check, so a header left
# out fails every build that compiles the engine, naming the header.
set(ORVEX_CLASS_HEADERS ${ORVEX_HEADERS})
list(FILTER ORVEX_CLASS_HEADERS INCLUDE REGEX "^Classes/")
# Rewritten only when a header comes or goes, which then reruns the check.
string(REPLACE ";" "\n" ORVEX_CLASS_HEADER_LINES "${ORVEX_CLASS_HEADERS}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/class-headers.txt CONTENT "${ORVEX_CLASS_HEADER_LINES}\n")
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/umbrella-header.stamp
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/Source -DUMBRELLA=${PROJECT_SOURCE_DIR}/Source/Orvex.h
    -DPRIVATE_LIST=${PROJECT_SOURCE_DIR}/cmake/PrivateHeaders.txt -DSTAMP=${PROJECT_BINARY_DIR}/umbrella-header.stamp
    -P ${PROJECT_SOURCE_DIR}/cmake/CheckUmbrellaHeader.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/Source/Orvex.h ${PROJECT_SOURCE_DIR}/cmake/PrivateHeaders.txt
    ${PROJECT_SOURCE_DIR}/cmake/CheckUmbrellaHeader.cmake ${PROJECT_BINARY_DIR}/class-headers.txt
  COMMENT "Checking that Source/Orvex.h includes every public header"
  VERBATIM)
add_custom_target(orvex_umbrella_check DEPENDS ${PROJECT_BINARY_DIR}/umbrella-header.stamp)
add_dependencies(orvex orvex_umbrella_check)
