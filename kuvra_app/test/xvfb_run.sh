#!/usr/bin/env bash
# Starts the built kuvra-work as a new user would after "make run-till": a copy beside the Head
# ("Kuvra Head/Kuvra Work/kuvra-work"), a fresh home, its own D-Bus session with an unlocked
# keyring, on a virtual X screen. Passes once the app shows the till's enrolment screen, and
# leaves a picture of the screen as kuvra-work-xvfb.png in the build folder.
#   xvfb_run.sh <kuvra-work> <build folder> [kuvra-test-head]
# Exit 77 (skipped) when a tool is missing.
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  shift
  app=$1 shot=$2 head=${3:-}
  eval "$(printf '%s' "test keyring" | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  pids=()
  trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT
  if [ -n "$head" ]; then
    (cd "$HOME" && exec "$head") >"$HOME/head.log" 2>&1 &
    pids+=($!)
  fi
  "$app" >"$HOME/app.log" 2>&1 &
  pids+=($!)
  app_pid=$!
  for _ in $(seq 1 600); do
    if grep -q "Kuvra Work shows till-enrol-app" "$HOME/app.log"; then
      sleep 2 # let the window paint
      import -window root "$shot"
      echo "kuvra-work reached the enrolment screen; the screen is in $shot"
      exit 0
    fi
    if ! kill -0 "$app_pid" 2>/dev/null; then
      echo "kuvra-work ended before the enrolment screen:" >&2
      cat "$HOME/app.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "kuvra-work did not reach the enrolment screen in a minute:" >&2
  cat "$HOME/app.log" >&2
  exit 1
fi

app=$1 build=$2 head=${3:-}
for tool in xvfb-run dbus-run-session gnome-keyring-daemon import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing" >&2; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
install="$work/Kuvra Head/Kuvra Work"
mkdir -p "$install"
cp "$app" "$install/kuvra-work"
rm -f "$build/kuvra-work-xvfb.png"
xvfb-run -a -s "-screen 0 1440x900x24" dbus-run-session -- \
  bash "$0" --inside "$install/kuvra-work" "$build/kuvra-work-xvfb.png" "$head"
