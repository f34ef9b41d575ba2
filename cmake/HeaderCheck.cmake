# Every public header compiles on its own, included twice, without the help of whatever a source
# file or a unity group included before it: each header under Source/ and PluginSDK/ gets a
# translation unit of its own in the target orvex_header_check, built with the rest.
option(ORVEX_HEADER_CHECK "Compile each public header on its own" ON)
if(NOT ORVEX_HEADER_CHECK)
  return()
endif()
file(GLOB_RECURSE checked_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/Source/*.h ${PROJECT_SOURCE_DIR}/PluginSDK/*.h)
set(header_units)
foreach(header ${checked_headers})
  set(unit ${PROJECT_BINARY_DIR}/header-check/${header}.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n#include \"${header}\"\n" @ONLY)
  list(APPEND header_units ${unit})
  # Vulkan structures are written as {VK_STRUCTURE_TYPE_...}, as in the sources beside them,
  # which compile with the same warning off.
  if(header MATCHES "^Source/(Classes/Rendering/|Platform/Vulkan)")
    set_source_files_properties(${unit} PROPERTIES COMPILE_OPTIONS -Wno-missing-field-initializers)
  endif()
endforeach()
add_library(orvex_header_check OBJECT ${header_units})
target_include_directories(orvex_header_check PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Source)
# The engine's own include folders and those of the libraries its Platform headers may name.
target_link_libraries(orvex_header_check PRIVATE ${ORVEX_PRIVATE_LIBS} Threads::Threads)
target_compile_options(orvex_header_check PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-unused-function -Wno-unused-const-variable)
