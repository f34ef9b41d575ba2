#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test with ctest.
# Tests labelled "gui" run against an Xvfb server started here when no display is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVEX_BUILD_DIR:-$root/build}
start=$(date +%s)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
echo "test.sh: built in $(( $(date +%s) - start )) s on $(nproc) cores"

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
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
echo "test.sh: finished in $(( $(date +%s) - start )) s"
