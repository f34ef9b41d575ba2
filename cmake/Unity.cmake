# Unity builds: a target's .cpp files are compiled in groups, each group one translation unit, so
# the standard library, GoogleTest and the engine's headers are parsed once per group instead of
# once per file. A file joins the group its name hashes to among its folder's groups (about
# ORVEX_UNITY_BATCH files each): adding a file changes one group only (until the folder needs one
# group more), and the compiler cache keeps the others. The group files include their members by
# paths relative to the project's folder, so every checkout makes the same group files and the
# shared compiler cache (base_dir) serves them all; CMake's own unity files name members by
# absolute path.
# Files of one folder therefore share a translation unit with files they do not include: names in
# anonymous namespaces, file-level statics and macros must not clash within a folder. A build with
# -DORVEX_UNITY_BATCH=1000 puts each folder in one group and so shows every clash at once.
# Both builds of scripts/test.sh are unity builds. An include a file forgot but a neighbour in its
# group supplied fails only in an ordinary build (-DORVEX_UNITY_BUILD=OFF): build one before landing
# a new file; each public header is compiled alone by the orvex_header_check target.
option(ORVEX_UNITY_BUILD "Compile each target's sources in groups (unity build)" ON)
set(ORVEX_UNITY_BATCH 8 CACHE STRING "About how many files a unity group holds")

# Files compiled alone, relative to the project's folder, each with its reason. Besides these, a
# file that includes X11's headers itself or through a header of its own (one level deep) is
# compiled alone: X11 defines None, Status and Bool as macros and Window, Display, Font, Pixmap and
# Screen as global names, which break or make ambiguous whatever shares the unit after a
# "using namespace Orvex". A source with SKIP_UNITY_BUILD_INCLUSION set is compiled alone too.
set(ORVEX_UNITY_EXCLUDED
)

# Whether a file includes X11 (or Vulkan's Xlib surface header), directly or through one of the
# quoted headers it includes.
function(orvex_unity_uses_x11 path out)
  set(${out} FALSE PARENT_SCOPE)
  get_filename_component(dir ${path} DIRECTORY)
  file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${includes})
    if(line MATCHES "[<\"](X11/|vulkan/vulkan_xlib)")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT line MATCHES "\"([^\"]+)\"")
      continue()
    endif()
    set(header ${dir}/${CMAKE_MATCH_1})
    if(EXISTS ${header} AND NOT IS_DIRECTORY ${header})
      file(STRINGS ${header} nested REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](X11/|vulkan/vulkan_xlib)")
      if(nested)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

function(orvex_unity target)
  if(NOT ORVEX_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(keys)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    if(relative IN_LIST ORVEX_UNITY_EXCLUDED OR relative MATCHES "^\\.\\./")
      continue()
    endif()
    get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    orvex_unity_uses_x11(${path} x11)
    if(x11)
      continue()
    endif()
    # Files with options or definitions of their own are grouped only with files that have the
    # same ones, and their group is compiled with them.
    get_source_file_property(options ${path} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    get_source_file_property(definitions ${path} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    if(NOT options)
      set(options "")
    endif()
    if(NOT definitions)
      set(definitions "")
    endif()
    get_filename_component(folder ${relative} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(options OR definitions)
      string(MD5 flavour "${options}|${definitions}")
      string(SUBSTRING ${flavour} 0 6 flavour)
      string(APPEND key "_${flavour}")
      set(options_${key} "${options}")
      set(definitions_${key} "${definitions}")
    endif()
    list(APPEND keys ${key})
    list(APPEND files_${key} ${relative})
  endforeach()
  if(NOT keys)
    return()
  endif()
  list(REMOVE_DUPLICATES keys)
  set(groups)
  foreach(key ${keys})
    list(LENGTH files_${key} count)
    math(EXPR slots "(${count} + ${ORVEX_UNITY_BATCH} - 1) / ${ORVEX_UNITY_BATCH}")
    foreach(relative ${files_${key}})
      get_filename_component(name ${relative} NAME)
      string(MD5 hash ${name})
      string(SUBSTRING ${hash} 0 7 hash)
      math(EXPR slot "0x${hash} % ${slots}")
      list(APPEND groups ${key}_${slot})
      set(key_of_${key}_${slot} ${key})
      string(APPEND content_${key}_${slot} "#include \"${relative}\"\n")
      # Still listed with the target, compiled only through its group.
      set_property(SOURCE ${PROJECT_SOURCE_DIR}/${relative} TARGET_DIRECTORY ${target} PROPERTY HEADER_FILE_ONLY ON)
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES groups)
  foreach(group ${groups})
    # Written only when the members change, so a new configure rebuilds nothing.
    set(file ${binary_dir}/unity/${target}/${group}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: compiles these files as one unit.\n${content_${group}}" @ONLY)
    target_sources(${target} PRIVATE ${file})
    set(key ${key_of_${group}})
    if(options_${key} OR definitions_${key})
      set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_OPTIONS "${options_${key}}" COMPILE_DEFINITIONS "${definitions_${key}}")
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  # GCC takes a file included into a group for a header and warns about every test fixture in an
  # anonymous namespace used as a base; compiled alone the same code is fine.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()
