#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the tests and the program need and is missing.
# Safe to run again: it only asks apt for packages that are not installed yet.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libvulkan-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev python3
  fonts-liberation2 fonts-dejavu-core
  lhasa jlha-utils flashrom
  xvfb xauth xdotool x11-utils imagemagick
  file appstream desktop-file-utils groff-base
  libimagequant-dev qt6-image-formats-plugins
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
  else
    SUDO=
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
