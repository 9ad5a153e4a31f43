#!/usr/bin/env bash
# Installs every package the build, the tests and the stand-ins need, from Debian's archive.
# Safe to run again: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libgl-dev libxkbcommon-dev libfontconfig-dev
  libplist-dev libplist++-dev
  libpcsclite-dev pcscd pcsc-tools vsmartcard-vpcd libccid
  fonts-inter
  xdg-utils
  xvfb x11-utils xauth x11vnc
  # the package and the desktop: metadata checks, a private session bus, GLib's launcher, shlibdeps
  appstream desktop-file-utils dbus-daemon libglib2.0-bin dpkg-dev file
  # a systemd user manager with its session bus, for the agent's job (scripts/user-manager.sh)
  systemd dbus-user-session util-linux
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=120 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=120 install -y -qq --no-install-recommends "${missing[@]}"
