#!/bin/sh
# Runs a test program beside an avahi-daemon of its own, in a network namespace whose only
# interface is its loopback, so that no multicast leaves the machine and no real daemon or bus is
# touched. Exit 77 (skipped) when the tools are missing or namespaces cannot be made.
set -eu
PATH="$PATH:/usr/sbin:/sbin"
if [ "${KUVRA_MDNS_INSIDE:-}" != 1 ]; then
  for tool in unshare ip dbus-daemon avahi-daemon; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed" >&2; exit 77; }
  done
  if [ "$(id -u)" -eq 0 ]; then isolate="unshare --net --mount"
  else isolate="unshare --user --map-root-user --net --mount"; fi
  $isolate true 2>/dev/null || { echo "skipped: cannot make a network namespace" >&2; exit 77; }
  KUVRA_MDNS_INSIDE=1 exec $isolate -- "$0" "$@"
fi

# Inside the namespace: nothing here is seen outside it.
mount --make-rprivate /
ip link set lo up multicast on
work=$(mktemp -d)
dbus_pid=""
avahi_pid=""
cleanup() {
  [ -n "$avahi_pid" ] && kill "$avahi_pid" 2>/dev/null || true
  [ -n "$dbus_pid" ] && kill "$dbus_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The daemon keeps its pid file and socket here; a tmpfs keeps them apart from any real daemon.
mkdir -p /run/avahi-daemon
mount -t tmpfs tmpfs /run/avahi-daemon

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile &
dbus_pid=$!
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus"
tries=0
until [ -S "$work/system_bus" ]; do
  tries=$((tries + 1)); [ "$tries" -lt 100 ] || { echo "the private bus did not start" >&2; exit 1; }
  sleep 0.05
done

cat >"$work/avahi.conf" <<CONF
[server]
host-name=kuvra-mdns-test
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
avahi-daemon --file="$work/avahi.conf" --no-drop-root --no-chroot --no-rlimits &
avahi_pid=$!

"$@"
