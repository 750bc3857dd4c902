#!/usr/bin/env bash
# Sets up and builds the native tree, then runs the main job.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" native >/dev/null

out="$root/out"
mkdir -p "$out"
tool="$root/build/native/dist/bin/quorvantix"
"$tool" resource-bitmap 4001 "$out/preview-picture.png"
