#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test with ctest: in the Release build
# (build/) and in a build with AddressSanitizer and UBSan (build-sanitize/), where any sanitizer
# report fails the test that made it.
#
#   scripts/test.sh [--all | --release | --sanitize | --tsan] [ctest arguments...]
#
# --all (the default) runs the first two; ORVEX_TEST_BUILDS=both|release|sanitize|tsan does the
# same as the options. --tsan alone builds the areas that run threads with ThreadSanitizer
# (build-tsan/) and runs their tests there; it is not part of --all, which stays within CI's time.
# Tests labelled "gui" run against an Xvfb server started here when no display is set; tests
# labelled "nosanitize" are skipped in the sanitizer runs only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=${ORVEX_TEST_BUILDS:-both}
case "${1:-}" in
  --release) builds=release; shift ;;
  --sanitize) builds=sanitize; shift ;;
  --tsan) builds=tsan; shift ;;
  --all) builds=both; shift ;;
esac
case "$builds" in
  both|release|sanitize|tsan) ;;
  *) echo "test.sh: ORVEX_TEST_BUILDS must be release, sanitize, tsan or both" >&2; exit 2 ;;
esac
start=$(date +%s)

"$root/scripts/install-deps.sh"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
  done
fi

# Tests must never wait on a dialog.
export ORVEX_NONINTERACTIVE=1

# Builds one configuration into its folder (only the given targets when there are any) and runs
# the suite there.
run_build() {
  local name=$1 folder=$2 args=$3 targets=$4
  shift 4
  local began=$(date +%s)
  ORVEX_BUILD_DIR=$folder ORVEX_BUILD_TARGETS=$targets ORVEX_CMAKE_ARGS="$args ${ORVEX_CMAKE_ARGS:-}" "$root/scripts/build.sh"
  local built=$(date +%s)
  echo "test.sh: $name built in $(( built - began )) s on $(nproc) cores"
  (cd "$folder" && ctest --output-on-failure -j "$(nproc)" "$@")
  echo "test.sh: $name tested in $(( $(date +%s) - built )) s"
}

if [ "$builds" = both ] || [ "$builds" = release ]; then
  run_build Release "${ORVEX_BUILD_DIR:-$root/build}" "" "" "$@"
fi
if [ "$builds" = both ] || [ "$builds" = sanitize ]; then
  # A report ends the test with a failure; leaks are reported; UBSan prints where it happened.
  # Readers are tested with absurd sizes that must fail cleanly: an allocation too big for the
  # sanitizer answers null, as it does in the release build, instead of aborting.
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
  # Leaks inside Debian's libraries are suppressed by name, each with its reason in the file.
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:${LSAN_OPTIONS:-}"
  # Benchmarks are not run, so the second build leaves them out. It compiles in unity groups like
  # the Release build: compiled one file at a time it took half as much processor time again, the
  # largest share of a cold run on two cores. Each public header is still compiled alone by the
  # Release build, and developers' own build folders compile one file at a time.
  run_build "Sanitizer build" "${ORVEX_SANITIZE_BUILD_DIR:-$root/build-sanitize}" "-DORVEX_SANITIZE=address,undefined -DORVEX_BUILD_BENCH=OFF -DORVEX_UNITY_BUILD=ON -DORVEX_HEADER_CHECK=OFF" "" -LE nosanitize "$@"
fi
if [ "$builds" = tsan ]; then
  # The areas whose code runs on more than one thread: the engine's own threads and thread pool,
  # the world's hand-over to the culling and render threads, physics, navigation builds, model
  # streaming, sound, and the Vulkan tests that run the render thread on a device.
  areas="Core Entities Physics Render Culling Models Navigation Sound Vulkan VulkanGui"
  targets=""
  for area in $areas; do targets="$targets ${area}Tests"; done
  # A report ends the test with a failure. The software Vulkan driver is not built with the
  # sanitizer, so what ThreadSanitizer sees of its threads is suppressed by the driver's library
  # name (scripts/tsan.supp, with the reason); nothing of the engine's is.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp:${TSAN_OPTIONS:-}"
  run_build "ThreadSanitizer build" "${ORVEX_TSAN_BUILD_DIR:-$root/build-tsan}" "-DORVEX_SANITIZE=thread -DORVEX_BUILD_BENCH=OFF -DORVEX_UNITY_BUILD=ON -DORVEX_HEADER_CHECK=OFF" "$targets" -LE nosanitize -L "^($(echo "$areas" | tr ' ' '|'))\$" "$@"
fi
echo "test.sh: finished in $(( $(date +%s) - start )) s"
