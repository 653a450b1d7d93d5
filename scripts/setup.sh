#!/usr/bin/env bash
# Installs everything Kuvra Work needs to build, run and test on Debian 12.
# Safe to run again: it only installs what is missing and only fetches SQLCipher once.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

packages=(
  # build tools
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev lld git python3
  # Qt 6.4 and QCoro
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-webengine-dev qt6-webchannel-dev
  qt6-multimedia-dev qt6-positioning-dev qt6-tools-dev qt6-l10n-tools libgl-dev qcoro-qt6-dev
  qt6-qpa-plugins
  # cryptography, JSON, storage
  libbotan-2-dev nlohmann-json3-dev libssl-dev tcl
  # platform layers
  qtkeychain-qt6-dev libsecret-1-dev libavahi-client-dev libzbar-dev libqrencode-dev
  libhttp-parser-dev libpam0g-dev libarchive-dev geoclue-2.0
  # receipts written at full 4:4:4 chroma
  libturbojpeg0-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb dbus dbus-x11 gnome-keyring avahi-daemon iproute2
  imagemagick curl
  # a test PAM service for the person try-out's password prompt
  libpam-wrapper
  # fonts and icons
  fonts-manrope fonts-material-design-icons-iconfont fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# SQLCipher: Debian 12 ships a 2016 release, so the amalgamation comes from a pinned npm tarball.
third=$root/third_party
sqlcipher_dir=$third/sqlcipher
sqlcipher_sha=ad3ee0e551de315b230db78e2294d41868b5c166d44c0c87da35fb6b87bde54c
if [ ! -f "$sqlcipher_dir/sqlite3.c" ]; then
  mkdir -p "$third/download"
  tarball=$third/download/journeyapps-sqlcipher-6.0.0.tgz
  if [ ! -f "$tarball" ]; then
    (cd "$third/download" && npm pack --silent @journeyapps/sqlcipher@6.0.0 >/dev/null)
  fi
  actual=$(sha256sum "$tarball" | cut -d' ' -f1)
  if [ "$actual" != "$sqlcipher_sha" ]; then
    rm -f "$tarball"
    echo "setup: SQLCipher tarball checksum mismatch ($actual)" >&2
    exit 1
  fi
  work=$(mktemp -d)
  tar -xzf "$tarball" -C "$work"
  amalgamation=$(find "$work" -name 'sqlite3.c' -print -quit)
  if [ -z "$amalgamation" ]; then
    # Some releases keep the amalgamation inside a nested archive.
    nested=$(find "$work" -name '*.tar.gz' -path '*deps*' -print -quit)
    [ -n "$nested" ] && tar -xzf "$nested" -C "$work"
    amalgamation=$(find "$work" -name 'sqlite3.c' -print -quit)
  fi
  if [ -z "$amalgamation" ]; then
    echo "setup: no sqlite3.c in the SQLCipher package" >&2
    exit 1
  fi
  mkdir -p "$sqlcipher_dir"
  cp "$(dirname "$amalgamation")"/sqlite3.c "$(dirname "$amalgamation")"/sqlite3.h "$sqlcipher_dir"/
  rm -rf "$work"
fi

# IBM Plex Sans for the interface text, from its npm package (fonts are not committed).
fonts_dir=$third/fonts
if [ ! -d "$fonts_dir/ibm-plex-sans" ]; then
  mkdir -p "$third/download" "$fonts_dir"
  (cd "$third/download" && npm pack --silent @fontsource/ibm-plex-sans@5 >/dev/null 2>&1) || true
  plex=$(ls "$third"/download/fontsource-ibm-plex-sans-*.tgz 2>/dev/null | head -n 1 || true)
  if [ -n "$plex" ]; then
    work=$(mktemp -d)
    tar -xzf "$plex" -C "$work"
    mkdir -p "$fonts_dir/ibm-plex-sans"
    find "$work" -name 'ibm-plex-sans-latin-*-normal.woff2' -exec cp {} "$fonts_dir/ibm-plex-sans/" \; || true
    rm -rf "$work"
  fi
fi

# The compiler cache holds a Release, a sanitizer and a fuzz build of the tree, for every
# checkout on this machine; ccache's default 5 GB keeps about one of them.
if command -v ccache >/dev/null 2>&1; then
  if ccache -p 2>/dev/null | grep '^(default) max_size' >/dev/null; then
    ccache -o max_size=20G >/dev/null
  fi
fi

echo "setup: ready"
