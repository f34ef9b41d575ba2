#!/usr/bin/env bash
# Installs dependencies, builds and starts the launcher. Without a display it runs under
# Xvfb and writes a screenshot to build/screenshot.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVEX_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
launcher="$build/Launcher/OrvexLauncher"
if [ ! -x "$launcher" ]; then
  echo "run.sh: the engine is built, but the launcher is not built yet."
  exit 0
fi
# The launcher finds its pictures and icons in its own folder, and installs engines there.
cd "$(dirname "$launcher")"
if [ -n "${DISPLAY:-}" ]; then
  exec "$launcher" "$@"
fi
Xvfb :99 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=:99
sleep 1
"$launcher" "$@" &
app=$!
sleep 5
if command -v import >/dev/null 2>&1; then import -window root "$build/screenshot.png"; else xwd -root -silent > "$build/screenshot.xwd"; fi
echo "run.sh: screenshot written to $build/screenshot.png"
wait $app
