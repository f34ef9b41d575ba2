# Unity builds: a target's .cpp files are compiled in groups, each group one translation unit, so
# the standard library, GoogleTest and the engine's headers are parsed once per group instead of
# once per file. A file joins the group its name hashes to among its folder's groups (about
# ORVEX_UNITY_BATCH files each): adding a file changes one group only, and the compiler cache keeps
# the others. The group files include their members by paths relative to the project's folder, so
# every checkout makes the same group files and the shared compiler cache (base_dir) serves them
# all; CMake's own unity files name members by absolute path.
# Files of one folder therefore share a translation unit with files they do not include: names in
# anonymous namespaces, file-level statics and macros must not clash within a folder. Off by
# default until the folders whose files still clash (GUI widgets' block constants, the loaders,
# the bindings, most test areas) have their helpers renamed; turn it on to see what clashes.
option(ORVEX_UNITY_BUILD "Compile each target's sources in groups (unity build)" OFF)
set(ORVEX_UNITY_BATCH 8 CACHE STRING "About how many files a unity group holds")

# Files compiled alone, relative to the project's folder, each with its reason.
# The X11 headers define None, Status, Bool and the like as macros, which break whatever shares
# their unit.
set(ORVEX_UNITY_EXCLUDED
  Source/Platform/Clipboard.cpp
  Source/Platform/DisplayX11.cpp
  Source/Platform/KeyMap.cpp
  Source/Platform/VulkanSurface.cpp
)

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
    get_filename_component(folder ${relative} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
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
  endforeach()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
