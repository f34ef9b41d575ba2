#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the launcher need.
# Idempotent: packages already present are left alone, apt runs only for what is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config ccache mold
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 xvfb xauth x11-utils xclip
  # locale sources: number tests compile a decimal-comma locale with localedef
  locales
  # reference decoders and encoders that image tests compare against
  python3-pil imagemagick
  # font subsets cut for the font tests, and the reference rasteriser they compare glyphs with
  python3-fonttools python3-freetype
  # ImageMagick's further coders (OpenEXR) for the texture plug-in tests
  libmagickcore-6.q16-6-extra
  # archives made by another tool for the mod installer tests
  zip
  # reference math for the matrix and quaternion tests and benchmarks
  libimath-dev
  # driving and inspecting X windows in tests: input, monitors, properties, screenshots
  xdotool x11-xserver-utils
  # reference SVG rasteriser and real icons the icon tests compare against
  librsvg2-bin adwaita-icon-theme
  # scripting (the C++ build of Lua 5.1, so script errors unwind C++ frames)
  liblua5.1-0-dev
  # files, JSON, network
  nlohmann-json3-dev libcurl4-openssl-dev libarchive-tools libenet-dev zlib1g-dev libminizip-dev zip unzip
  # HTTPS on the tests' loopback web site, with certificates made by a throwaway authority
  openssl libssl-dev
  # windows and drawing
  libx11-dev libxrandr-dev libxi-dev libxcursor-dev libcairo2-dev librsvg2-dev libxml2-dev libfreetype-dev fonts-dejavu-core
  # file icons: MIME types, the icon theme that draws them
  libglib2.0-dev shared-mime-info adwaita-icon-theme
  # Vulkan, and the validation layer that rendering tests run under
  libvulkan-dev glslc vulkan-validationlayers
  # pixmaps: half floats, block compression
  libimath-dev libstb-dev
  # the texture plug-in: every image file type besides DDS and TEX
  libfreeimage-dev
  # audio: OpenAL Soft with its HRTF sets; sox makes the WAV files the sound tests read;
  # libsndfile is the reference reader the sound benchmark compares against
  libopenal-dev libopenal-data sox libsndfile1-dev
  # tinygltf is the reference reader the glTF benchmark compares against and that checks the glTF export
  libtinygltf-dev
  # the 3-D physics kit (the octree benchmark also measures its bounding-volume tree) and the 2-D one
  libbullet-dev libbox2d-dev
  # vertex-cache ordering of mesh indices before upload
  libmeshoptimizer-dev
  # the reference smooth-normal and tangent steps the mesh derived-data benchmark races; the
  # independent OBJ reader of the OBJ tests and benchmark, and the model plug-in of the loader tests
  libassimp-dev
  # the reference skeletal animation mixer the animation benchmark races
  libcal3d12-dev
  # navigation meshes, path queries and crowds (Recast, Detour, DetourCrowd)
  librecast-dev
  # the reference polyhedron clipping the brush slicing benchmark races
  libcgal-dev
  # the launcher's message boxes and questions, and opening links, folders and files
  zenity xdg-utils
)
backports=(mesa-vulkan-drivers)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing() {
  local out=()
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || out+=("$p")
  done
  echo "${out[@]:-}"
}

# Lavapipe needs a newer Mesa than the stable suite has: add the backports suite,
# taking the mirror from the machine's own Debian sources so no host is written here.
ensure_backports() {
  local list=/etc/apt/sources.list.d/orvex-backports.sources
  [ -f "$list" ] && return 1
  local uri=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/ {for (i = 2; i <= NF; i++) if ($i !~ /security/) {print $i; exit}}' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) {print $i; exit}}' /etc/apt/sources.list)
  fi
  if [ -z "$uri" ]; then
    echo "install-deps: no Debian mirror found in the apt sources; skipping the backports suite" >&2
    return 1
  fi
  printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$uri" \
    | "${sudo_cmd[@]}" tee "$list" >/dev/null
  return 0
}

need=$(missing "${packages[@]}")
# Lavapipe needs Mesa 25: an older Mesa from the stable suite counts as missing, so the
# backports version replaces it.
need_bp=$(missing "${backports[@]}")
if [ -z "$need_bp" ] && ! dpkg --compare-versions "$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers)" ge 25; then
  need_bp=mesa-vulkan-drivers
fi
updated=0
if ensure_backports; then updated=1; "${sudo_cmd[@]}" apt-get update -qq; fi
export DEBIAN_FRONTEND=noninteractive
if [ -n "$need" ]; then
  [ "$updated" = 1 ] || { "${sudo_cmd[@]}" apt-get update -qq; updated=1; }
  # shellcheck disable=SC2086
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends $need
fi
if [ -n "$need_bp" ]; then
  [ "$updated" = 1 ] || { "${sudo_cmd[@]}" apt-get update -qq; updated=1; }
  # shellcheck disable=SC2086
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends -t bookworm-backports $need_bp \
    || "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends $need_bp
fi
