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
# A server of its own on the first free display number.
numberfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$numberfile"' EXIT
for _ in $(seq 100); do [ -s "$numberfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$numberfile")"
"$launcher" "$@" &
app=$!
sleep 5
if command -v import >/dev/null 2>&1; then
  import -window root "$build/screenshot.png"
  echo "run.sh: screenshot written to $build/screenshot.png"
else
  xwd -root -silent > "$build/screenshot.xwd"
  echo "run.sh: screenshot written to $build/screenshot.xwd"
fi
# Nobody can use a window on a virtual screen: the run ends with the picture.
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
