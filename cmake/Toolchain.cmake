# Faster builds where the tools are present; neither is required.
find_program(ORVEX_CCACHE ccache)
if(ORVEX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${ORVEX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ORVEX_CCACHE})
endif()
find_program(ORVEX_MOLD mold)
if(ORVEX_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

set(ORVEX_SANITIZE "" CACHE STRING "Sanitizer build of the engine and tests: address, thread, undefined, or a comma list (address,undefined)")
set_property(CACHE ORVEX_SANITIZE PROPERTY STRINGS "" address thread undefined "address,undefined")
# UBSan only prints and goes on by default; a report must fail the test that made it.
set(ORVEX_SANITIZE_FLAGS "")
if(ORVEX_SANITIZE)
  set(ORVEX_SANITIZE_FLAGS -fsanitize=${ORVEX_SANITIZE})
  if(ORVEX_SANITIZE MATCHES "undefined")
    list(APPEND ORVEX_SANITIZE_FLAGS -fno-sanitize-recover=undefined)
  endif()
endif()
# -Og and line tables only: the instrumented build is compiled on every CI run, and at -O2 with full
# debug information it took five times the Release build's compile time for the same reports (a
# report still names file and line). -Og compiles the instrumented tree in about a third less
# processor time than -O1, mostly in the test files' expanded test macros, and the instrumented
# suite, which mostly waits on lavapipe, servers and time-outs, runs about as fast.
function(orvex_apply_sanitizer target)
  if(ORVEX_SANITIZE)
    target_compile_options(${target} PRIVATE ${ORVEX_SANITIZE_FLAGS} -Og -fno-omit-frame-pointer -g1)
    target_link_options(${target} PUBLIC ${ORVEX_SANITIZE_FLAGS})
  endif()
endfunction()
