# Configures, builds and runs the consumer project twice: against the build tree
# (-DOrvex_DIR=<build>) and against an installed copy of the engine.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# A zip archive for the consumer's LoadPackage.
file(MAKE_DIRECTORY ${WORK_DIR}/zip)
file(WRITE ${WORK_DIR}/zip/hello.txt "hello\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${WORK_DIR}/hello.zip --format=zip hello.txt
  WORKING_DIRECTORY ${WORK_DIR}/zip RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Could not make the zip archive")
endif()

function(build_consumer name orvex_dir)
  set(bin ${WORK_DIR}/${name})
  run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${bin} -G ${GENERATOR} -DOrvex_DIR=${orvex_dir})
  run(${CMAKE_COMMAND} --build ${bin})
  run(${bin}/consumer ${WORK_DIR}/hello.zip)
  if(NOT last_output MATCHES "consumer: abc 42\n" OR NOT last_output MATCHES "consumer: ok\n")
    message(FATAL_ERROR "Unexpected consumer output: ${last_output}")
  endif()
  message(STATUS "${name}: ${last_output}")
endfunction()

build_consumer(from-build-tree ${ORVEX_BUILD_DIR})

set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${ORVEX_BUILD_DIR} --prefix ${prefix})
if(NOT EXISTS ${prefix}/include/Orvex/Orvex.h)
  message(FATAL_ERROR "The umbrella header was not installed")
endif()
file(GLOB_RECURSE config ${prefix}/*/OrvexConfig.cmake)
list(GET config 0 config)
get_filename_component(config_dir ${config} DIRECTORY)
build_consumer(from-install ${config_dir})
