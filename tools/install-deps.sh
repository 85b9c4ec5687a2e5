#!/usr/bin/env bash
# Installs what building, running and testing Tapdeck need on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin libgl-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  adb python3 fonts-noto-cjk
  xvfb xauth xdotool xclip x11-utils imagemagick
  dpkg-dev file desktop-file-utils qt6-translations-l10n qt6-qpa-plugins
  openbox dbus at-spi2-core python3-pyatspi
)

# The Windows build: mingw-w64 with posix threads, NSIS for the installer,
# and Wine to run its tests (64-bit only) with a Korean locale compiled from
# the locales package's sources. Without recommends: Wine's would bring a
# desktop's worth of libraries and fonts that console tests do not use.
windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  binutils-mingw-w64-x86-64
  nsis
  wine wine64 locales
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing_of() { # missing_of PACKAGE... prints those not installed
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t windows_missing < <(missing_of "${windows_packages[@]}")
if [ "${#missing[@]}" -gt 0 ] || [ "${#windows_missing[@]}" -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update -q
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "tapdeck: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
if [ "${#windows_missing[@]}" -gt 0 ]; then
  echo "tapdeck: installing ${windows_missing[*]} (without recommends)"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    "${windows_missing[@]}"
fi
