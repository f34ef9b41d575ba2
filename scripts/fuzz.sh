#!/usr/bin/env bash
# Builds the fuzz targets of Tests/Fuzz with Debian's clang (libFuzzer, AddressSanitizer, UBSan)
# and runs them. Not part of CI.
#   scripts/fuzz.sh                 build and run every target for 600 seconds
#   scripts/fuzz.sh GMFFile 60      build and run GMFFileFuzz for 60 seconds
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-}
seconds=${2:-600}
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
build_engine_target() {
  local name=$1 tree="$out/engine"
  local flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
  if [ ! -f "$tree/build.ninja" ]; then
    cmake -G Ninja -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
      -DORVEX_BUILD_FUZZ=ON -DORVEX_BUILD_BENCH=OFF >/dev/null
  fi
  ninja -C "$tree" -j "${ORVEX_FUZZ_JOBS:-4}" "${name}Fuzz" >&2
  echo "$tree/Tests/Fuzz/${name}Fuzz"
}

# Seeds: small files of the kind the tests make (Tests/Fuzz/<Target>Seeds), copied into the corpus;
# a target's dictionary (Tests/Fuzz/<Target>.dict) is used when there is one.
run() {
  local name=$1
  local binary="$out/${name}Fuzz"
  local memory=2048
  if [[ "$engine_targets" == *" $name "* ]]; then
    binary=$(build_engine_target "$name")
    # Readers of texture files may not take more than a gigabyte at once, whatever the header says.
    memory=1024
  else
    # shellcheck disable=SC2046
    "$clang" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
      -I"$root" $json_include "$root/Tests/Fuzz/${name}Fuzz.cpp" $(sources_for "$name") -o "$binary"
  fi
  local corpus="$out/${name}Corpus"
  mkdir -p "$corpus"
  if [ -d "$root/Tests/Fuzz/${name}Seeds" ]; then cp -n "$root/Tests/Fuzz/${name}Seeds"/* "$corpus"/ 2>/dev/null || true; fi
  # The glTF reader also starts from the sample models the tests read.
  if [ "$name" = GLTFModelLoader ]; then cp -n "$root"/Tests/Data/gltf/*/*.gltf "$corpus"/ 2>/dev/null || true; fi
  local dict=()
  if [ -f "$root/Tests/Fuzz/${name}.dict" ]; then dict=(-dict="$root/Tests/Fuzz/${name}.dict"); fi
  "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb="$memory" -timeout=10 "${dict[@]}" "$corpus"
}

if [ -n "$target" ]; then
  run "$target"
else
  for file in "$root"/Tests/Fuzz/*Fuzz.cpp; do
    name=$(basename "$file" Fuzz.cpp)
    run "$name"
  done
fi
