#!/usr/bin/env bash
# Person mode tried as a new user would: the test Head program and the app on a virtual X
# screen, with a fresh home and its own D-Bus session with an unlocked keyring. The member codes
# the Head prints (a manager's, a staff member's and the owner's) are pasted on the welcome page in
# turn; the pictures of every stage and the Head's log are left in <build folder>/person-tryout/.
#   xvfb_person.sh <kuvra_person_tryout> <kuvra-test-head> <build folder>
# Exit 77 (skipped) when a tool is missing.
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  shift
  tryout=$1 head=$2 shots=$3
  eval "$(printf '%s' "test keyring" | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  port=$((20000 + RANDOM % 20000))
  (cd "$HOME" && exec "$head" --port "$port") >"$HOME/head.log" 2>&1 &
  head_pid=$!
  trap 'kill "$head_pid" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
  code_of() { grep -A1 "^Member code for $1" "$HOME/head.log" | tail -n 1 || true; }
  code="" staff="" owner=""
  for _ in $(seq 1 300); do
    code=$(code_of "a manager") staff=$(code_of "a staff member") owner=$(code_of "the owner")
    case "$code$staff$owner" in "{"*"}{"*"}{"*"}") break ;; esac
    code=""
    sleep 0.1
  done
  if [ -z "$code" ]; then
    echo "the test Head printed no member codes:" >&2
    cat "$HOME/head.log" >&2
    exit 1
  fi
  # The presence prompt asks for the account password through PAM. With pam_wrapper, the app's
  # PAM service is a test one for this run only, whose password the try-out knows; without it
  # the prompt is dismissed and the decision left unsigned.
  wrapper=""
  for candidate in /usr/lib/*-linux-gnu/libpam_wrapper.so /usr/lib64/libpam_wrapper.so /usr/lib/libpam_wrapper.so; do
    [ -e "$candidate" ] && { wrapper=$candidate; break; }
  done
  matrix="$(dirname "${wrapper:-/none}")/pam_wrapper/pam_matrix.so"
  status=0
  if [ -n "$wrapper" ] && [ -e "$matrix" ]; then
    password="tryout-$RANDOM-$RANDOM"
    mkdir -p "$HOME/pam.d"
    printf '%s:%s:kuvra-work\n' "$(id -un)" "$password" >"$HOME/pam.passdb"
    printf 'auth required %s passdb=%s\naccount required %s passdb=%s\n' \
      "$matrix" "$HOME/pam.passdb" "$matrix" "$HOME/pam.passdb" >"$HOME/pam.d/kuvra-work"
    cp "$HOME/pam.d/kuvra-work" "$HOME/pam.d/other"
    # A sanitizer build's runtime must be the first library loaded.
    preload=$wrapper
    # Read from the program's own list of libraries rather than from ldd, which loads them all
    # and at times fails on an instrumented build.
    if ! needed=$(readelf -d "$tryout" 2>&1); then
      echo "readelf could not read $tryout: $needed" >&2
      exit 1
    fi
    asan=$(printf '%s\n' "$needed" | sed -n 's/.*(NEEDED).*\[\(libasan[^]]*\)\].*/\1/p')
    [ -n "$asan" ] && preload="$asan $wrapper"
    LD_PRELOAD="$preload" PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR="$HOME/pam.d" KUVRA_TRYOUT_PASSWORD="$password" \
      "$tryout" "$code" "$shots" "$staff" "$owner" || status=$?
  else
    echo "pam_wrapper missing: the decision is dismissed at the password prompt" >&2
    "$tryout" "$code" "$shots" "$staff" "$owner" || status=$?
  fi
  cp "$HOME/head.log" "$shots/head.log" 2>/dev/null || true
  exit "$status"
fi

tryout=$(realpath "$1") head=$(realpath "$2") build=$(realpath "$3")
for tool in xvfb-run dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing" >&2; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
# Chromium's sandbox cannot run as root, as CI does; for the back office's console in this run only.
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
shots="$build/person-tryout"
rm -rf "$shots"
xvfb-run -a -s "-screen 0 1440x900x24" dbus-run-session -- \
  bash "$0" --inside "$tryout" "$head" "$shots"
