#!/usr/bin/env bash
# Starts the app from a build folder: as built (its mode chosen by what is stored on this
# computer), or with "till" as a copy placed beside the Head, in "<build>/Kuvra Head/Kuvra Work/",
# where it starts as a till. It is a copy, not a link: the app looks at the folder of the resolved
# executable.
set -euo pipefail
build=${1:-build}
mode=${2:-}
app=$build/linux/runner/kuvra-work
if [ ! -x "$app" ]; then
  echo "Kuvra Work is built, but there is no app window yet: the desktop runner is not part of this build."
  exit 0
fi
if [ "$mode" = till ]; then
  beside="$build/Kuvra Head/Kuvra Work"
  mkdir -p "$beside"
  cp -f "$app" "$beside/kuvra-work"
  app="$beside/kuvra-work"
fi
# The back office page's web engine will not start its sandbox as root, and ends the app when
# it cannot; as root (a container), the engine runs without it.
if [ "$(id -u)" = 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  echo "Running as root: the back office page's web engine runs without its sandbox."
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; starting Kuvra Work on a virtual screen (xvfb-run)."
  exec xvfb-run -a "$app"
fi
exec "$app"
