#!/usr/bin/env bash
# Configures and builds the engine, tests, benchmarks and launcher into build/ (or $ORVEX_BUILD_DIR);
# ORVEX_BUILD_TARGETS names targets to build instead of all of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVEX_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${ORVEX_BUILD_TYPE:-Release} ${ORVEX_CMAKE_ARGS:-}
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" ${ORVEX_BUILD_TARGETS:+--target $ORVEX_BUILD_TARGETS}
