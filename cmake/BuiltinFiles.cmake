# Files compiled into the engine (Source/Classes/Files/BuiltinFiles.cpp). The font comes from
# Debian's fonts-dejavu-core, the logos from Resources/Builtin, the lighting table and the terrain
# patches from a generator of ours run at build time. An assembly file embeds each with .incbin
# under the symbols the C++ side names, which keeps a megabyte of data out of the C++ compiler.
# The GLSL sources under Shaders/ are compiled to SPIR-V here (a GLSL error fails the build; no
# shader is compiled at run time) and embedded as "Shaders/<source>.spv". They target Vulkan 1.2,
# whose SPIR-V states workgroup sizes as literals (1.3's needs the maintenance4 feature).
enable_language(ASM)

find_file(ORVEX_DEFAULT_FONT DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH REQUIRED)

set(builtin_dir ${PROJECT_BINARY_DIR}/builtin)
file(MAKE_DIRECTORY ${builtin_dir})

add_executable(orvex_builtin_data ${PROJECT_SOURCE_DIR}/Resources/Generators/BuiltinData.cpp)
set(generated lut_ggx.dds lut_ggx.dds.meta)
foreach(n 1 2 3 4 5)
  list(APPEND generated patch${n}.indicearray patch${n}.vertexarray)
endforeach()
list(TRANSFORM generated PREPEND ${builtin_dir}/)
add_custom_command(OUTPUT ${generated}
  COMMAND orvex_builtin_data ${builtin_dir}
  DEPENDS orvex_builtin_data
  COMMENT "Generating the built-in lighting table and terrain patches")

find_program(ORVEX_GLSLC glslc REQUIRED)
file(GLOB_RECURSE shader_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/Shaders
  ${PROJECT_SOURCE_DIR}/Shaders/*.vert ${PROJECT_SOURCE_DIR}/Shaders/*.tesc ${PROJECT_SOURCE_DIR}/Shaders/*.tese
  ${PROJECT_SOURCE_DIR}/Shaders/*.geom ${PROJECT_SOURCE_DIR}/Shaders/*.frag ${PROJECT_SOURCE_DIR}/Shaders/*.comp)
list(SORT shader_sources)
set(shader_outputs)
set(shader_table "")
foreach(source ${shader_sources})
  set(output ${builtin_dir}/Shaders/${source}.spv)
  get_filename_component(output_dir ${output} DIRECTORY)
  string(MAKE_C_IDENTIFIER "${source}" shader_id)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND ${ORVEX_GLSLC} --target-env=vulkan1.2 -Werror -MD -MF ${output}.d -o ${output} ${PROJECT_SOURCE_DIR}/Shaders/${source}
    DEPENDS ${PROJECT_SOURCE_DIR}/Shaders/${source}
    DEPFILE ${output}.d
    COMMENT "Compiling shader ${source}")
  list(APPEND shader_outputs ${output})
  list(APPEND shader_symbols orvex_builtin_shader_${shader_id} ${output})
  string(APPEND shader_table "ORVEX_BUILTIN_SHADER(u\"Shaders/${source}.spv\", orvex_builtin_shader_${shader_id})\n")
endforeach()
# The shader-family and post-effect files beside them are embedded as they stand, under their own
# names. "Shaders/unlit.json" is the Unlit family again: callers load it by that spelling too, and
# built-in names are matched exactly.
file(GLOB_RECURSE shader_files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/Shaders ${PROJECT_SOURCE_DIR}/Shaders/*.json)
list(SORT shader_files)
foreach(source ${shader_files})
  string(MAKE_C_IDENTIFIER "${source}" shader_id)
  list(APPEND shader_symbols orvex_builtin_shader_${shader_id} ${PROJECT_SOURCE_DIR}/Shaders/${source})
  string(APPEND shader_table "ORVEX_BUILTIN_SHADER(u\"Shaders/${source}\", orvex_builtin_shader_${shader_id})\n")
endforeach()
string(APPEND shader_table "ORVEX_BUILTIN_SHADER(u\"Shaders/unlit.json\", orvex_builtin_shader_Unlit_json)\n")
# BuiltinFiles.cpp includes the table to declare the symbols and to list the files.
file(GENERATE OUTPUT ${builtin_dir}/BuiltinShaders.inc CONTENT "${shader_table}")
target_include_directories(orvex PRIVATE ${builtin_dir})

set(logos ${PROJECT_SOURCE_DIR}/Resources/Builtin/Materials/Logos)
set(builtin_files
  orvex_builtin_font ${ORVEX_DEFAULT_FONT}
  orvex_builtin_brdf ${builtin_dir}/lut_ggx.dds
  orvex_builtin_brdf_meta ${builtin_dir}/lut_ggx.dds.meta
  orvex_builtin_logo_openxr ${logos}/openxr.svg
  orvex_builtin_logo_openal ${logos}/openal.svg
  orvex_builtin_logo_orvex ${logos}/orvex.svg
  orvex_builtin_logo_newtondynamics ${logos}/newtondynamics.svg
  orvex_builtin_logo_vulkan ${logos}/vulkan.svg)
foreach(n 1 2 3 4 5)
  list(APPEND builtin_files orvex_builtin_patch${n}_indices ${builtin_dir}/patch${n}.indicearray)
endforeach()
foreach(n 1 2 3 4 5)
  list(APPEND builtin_files orvex_builtin_patch${n}_vertices ${builtin_dir}/patch${n}.vertexarray)
endforeach()
list(APPEND builtin_files ${shader_symbols})

set(assembly "\t.section .rodata\n")
set(embedded)
list(LENGTH builtin_files count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET builtin_files ${i} symbol)
  list(GET builtin_files ${j} file)
  list(APPEND embedded ${file})
  string(APPEND assembly "\t.balign 16\n\t.global ${symbol}\n\t.global ${symbol}_end\n${symbol}:\n\t.incbin \"${file}\"\n${symbol}_end:\n")
endforeach()
string(APPEND assembly "\t.section .note.GNU-stack,\"\",@progbits\n")
file(GENERATE OUTPUT ${builtin_dir}/BuiltinFiles.S CONTENT "${assembly}")
set_source_files_properties(${builtin_dir}/BuiltinFiles.S PROPERTIES OBJECT_DEPENDS "${embedded}" GENERATED TRUE)
target_sources(orvex PRIVATE ${builtin_dir}/BuiltinFiles.S)
# The generated files must exist before the assembler reads them.
add_custom_target(orvex_builtin_files DEPENDS ${generated} ${shader_outputs})
add_dependencies(orvex orvex_builtin_files)
