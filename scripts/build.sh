#!/usr/bin/env bash
# Configures and builds the engine, tests, benchmarks and launcher into build/ (or $ORVEX_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVEX_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${ORVEX_BUILD_TYPE:-Release} ${ORVEX_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
