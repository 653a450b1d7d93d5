#!/bin/sh
# Runs a test program on a session bus of its own, so the notification server it registers
# never meets the user's desktop. Exit 77 (skipped) when dbus-run-session is not installed.
set -eu
command -v dbus-run-session >/dev/null 2>&1 || { echo "dbus-run-session missing" >&2; exit 77; }
exec dbus-run-session -- "$@"
