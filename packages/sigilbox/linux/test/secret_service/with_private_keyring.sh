#!/bin/sh
# Runs a test program in a private D-Bus session with its own unlocked keyring, so the real
# Secret Service can be used without touching the user's own secrets. Exit 77 (skipped) when
# the tools are not installed.
set -eu
command -v dbus-run-session >/dev/null 2>&1 || { echo "dbus-run-session missing" >&2; exit 77; }
command -v gnome-keyring-daemon >/dev/null 2>&1 || { echo "gnome-keyring-daemon missing" >&2; exit 77; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- sh -c '
  printf "%s" "test keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$0" "$@"' "$@"
