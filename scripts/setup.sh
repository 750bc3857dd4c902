#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tool need, if any
# are missing. Safe to run again.
set -euo pipefail

packages=(
  cmake make g++ pkg-config git python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
  clang clang-format libclang-rt-14-dev
  libstb-dev libcli11-dev libpugixml-dev libyuv-dev libpng-dev
  ffmpeg frei0r-plugins-dev melt
  bsdutils
  dpkg-dev file groff-base
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
    grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y \
    --no-install-recommends "${missing[@]}"
fi
