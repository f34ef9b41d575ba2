#!/usr/bin/env bash
# Builds the fuzz targets of Tests/Fuzz with Debian's clang (libFuzzer, AddressSanitizer, UBSan)
# and runs them. Not part of CI.
#   scripts/fuzz.sh                 build every target, then run each for 600 seconds
#   scripts/fuzz.sh GMFFile 60      build and run GMFFileFuzz for 60 seconds
#   scripts/fuzz.sh "MeshCollider ColliderFile" 600
# Targets run at nice 10, at most ORVEX_FUZZ_PARALLEL (2) at a time, each with its memory bounded;
# the engine tree compiles with ORVEX_FUZZ_JOBS (3) jobs. Each run's output goes to
# build-fuzz/<Target>.log, and a line per target (command, seconds, executions, result) to the end
# of the output and to build-fuzz/summary.txt. The script fails when any target found something.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
targets=${1:-}
seconds=${2:-600}
parallel=${ORVEX_FUZZ_PARALLEL:-2}
out="$root/build-fuzz"
mkdir -p "$out"
clang=$(command -v clang++ || true)
if [ -z "$clang" ]; then echo "fuzz.sh: clang++ is missing (apt-get install clang libclang-rt-dev)" >&2; exit 1; fi
json_include=$(pkg-config --cflags nlohmann_json 2>/dev/null || true)

# The sources each target needs besides its own file.
sources_for() {
  case "$1" in
    GMFFile) echo "$root/PluginSDK/GMFFile.cpp $root/PluginSDK/MemReader.cpp $root/PluginSDK/MemWriter.cpp $root/PluginSDK/Utilities.cpp" ;;
    KeyValues) echo "$root/Source/Platform/KeyValues.cpp $root/Source/Platform/FileSystem.cpp $root/Source/Platform/Spawn.cpp" ;;
    ZipArchive) echo "$root/Source/Platform/ZipArchive.cpp -lminizip" ;;
    *) echo "" ;;
  esac
}

# Targets that run engine readers link the whole engine, built once with clang and instrumented
# in a CMake tree of its own (Tests/Fuzz/CMakeLists.txt).
engine_targets=" DDSTextureLoader TEXTextureLoader PluginTextureBlock WAVSoundLoader GLTFModelLoader MDLModelLoader MATMaterialLoader MeshCollider ColliderFile Scene OBJModelLoader GMFModelLoader LegacyScene "
is_engine_target() { [[ "$engine_targets" == *" $1 "* ]]; }
tree="$out/engine"

build() {
  local names=("$@") engine=()
  for name in "${names[@]}"; do
    if is_engine_target "$name"; then
      engine+=("${name}Fuzz")
    else
      # shellcheck disable=SC2046
      nice -n 10 "$clang" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -I"$root" $json_include "$root/Tests/Fuzz/${name}Fuzz.cpp" $(sources_for "$name") -o "$out/${name}Fuzz"
    fi
  done
  if [ ${#engine[@]} -gt 0 ]; then
    local flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
    if [ ! -f "$tree/build.ninja" ]; then
      cmake -G Ninja -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DORVEX_BUILD_FUZZ=ON -DORVEX_BUILD_BENCH=OFF -DORVEX_HEADER_CHECK=OFF >/dev/null
    fi
    nice -n 10 ninja -C "$tree" -j "${ORVEX_FUZZ_JOBS:-3}" "${engine[@]}"
  fi
}

binary_of() {
  if is_engine_target "$1"; then echo "$tree/Tests/Fuzz/${1}Fuzz"; else echo "$out/${1}Fuzz"; fi
}

# Seeds: small files of the kind the tests make (Tests/Fuzz/<Target>Seeds), copied into the corpus;
# a target's dictionary (Tests/Fuzz/<Target>.dict) is used when there is one. Memory is bounded
# twice: the whole process (-rss_limit_mb) and any one allocation (-malloc_limit_mb; readers of
# texture files may not take more than a gigabyte at once, whatever the header says).
run() {
  local name=$1 memory=2048
  is_engine_target "$name" && memory=1024
  local corpus="$out/${name}Corpus"
  mkdir -p "$corpus"
  if [ -d "$root/Tests/Fuzz/${name}Seeds" ]; then cp -n "$root/Tests/Fuzz/${name}Seeds"/* "$corpus"/ 2>/dev/null || true; fi
  # The glTF reader also starts from the sample models the tests read.
  if [ "$name" = GLTFModelLoader ]; then cp -n "$root"/Tests/Data/gltf/*/*.gltf "$corpus"/ 2>/dev/null || true; fi
  local command=("$(binary_of "$name")" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb="$memory" -timeout=10)
  if [ -f "$root/Tests/Fuzz/${name}.dict" ]; then command+=(-dict="$root/Tests/Fuzz/${name}.dict"); fi
  command+=("$corpus")
  local began result
  began=$(date +%s)
  # Crash inputs land beside the log, not in the current folder.
  if (cd "$out" && nice -n 10 "${command[@]}") >"$out/$name.log" 2>&1; then result=clean; else result="FAILED (see $out/$name.log)"; fi
  local runs
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$out/$name.log" | tail -n 1)
  echo "$name: ${command[*]} | $(( $(date +%s) - began )) s | ${runs:-?} executions | $result" | tee -a "$out/summary.txt"
  [ "$result" = clean ]
}

if [ -n "$targets" ]; then
  read -r -a names <<<"$targets"
else
  names=()
  for file in "$root"/Tests/Fuzz/*Fuzz.cpp; do names+=("$(basename "$file" Fuzz.cpp)"); done
fi
build "${names[@]}"

failed=0
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$(( running - 1 ))
  fi
  run "$name" &
  running=$(( running + 1 ))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$(( running - 1 ))
done
exit "$failed"
