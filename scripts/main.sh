#!/usr/bin/env bash
# Sets up and builds the native tree, then runs the main job: the reference
# host tool on the module's own material. Everything it writes goes to out/,
# and it prints each path.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" native >/dev/null

out="$root/out"
mkdir -p "$out/effects"
tool="$root/build/native/dist/bin/quorvantix"
# -y: a run replaces what the run before wrote.

# The module's preview picture, turned into a surface by the surface library.
"$tool" -y resource-bitmap 4001 "$out/preview-picture.png"

# What the module offers, through its enumerator.
"$tool" list

# Each effect by its display name: thumbnail and preview frames.
while IFS= read -r name; do
  file=$(echo "$name" | tr 'A-Z ' 'a-z-')
  "$tool" -y thumbnail "$name" "$out/effects/$file-thumbnail.png"
  "$tool" -y preview "$name" "$out/effects/$file-preview-0.png" --time 0
  "$tool" -y preview "$name" "$out/effects/$file-preview-4000.png" --time 4000
done < <("$tool" list --names)

# All ten effects side by side, and a short clip through one of them.
"$tool" -y sheet "$out/sheet.png"
"$tool" -y generate "$out/clip.y4m" --frames 48 --size 352x288
"$tool" -y apply "Wall Mirror" "$out/clip.y4m" "$out/clip-wall-mirror.y4m"
