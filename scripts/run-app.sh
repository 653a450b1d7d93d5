#!/usr/bin/env bash
# Starts the app from a build folder.
set -euo pipefail
build=${1:-build}
app=$build/linux/runner/kuvra-work
if [ ! -x "$app" ]; then
  echo "Kuvra Work is built, but there is no app window yet: the desktop runner is not part of this build."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; starting Kuvra Work on a virtual screen (xvfb-run)."
  exec xvfb-run -a "$app"
fi
exec "$app"
