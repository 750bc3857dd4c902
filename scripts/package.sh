#!/usr/bin/env bash
# Builds the native and the Windows trees and makes both packages with
# CPack: the Debian package of the Linux build and the Windows zip of the
# dist a host installs, both in build/packages/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/packages"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" native >/dev/null
"$root/scripts/build.sh" windows >/dev/null
mkdir -p "$out"
for flavour in native windows; do
  cpack --config "$root/build/$flavour/CPackConfig.cmake" -B "$out" >/dev/null
done
rm -rf "$out/_CPack_Packages"
ls -1 "$out"/*.deb "$out"/*.zip
