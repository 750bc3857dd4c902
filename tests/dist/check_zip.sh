#!/usr/bin/env bash
# The Windows zip as CPack makes it from this build: its files, unpacked,
# and its tool run under Wine on a generated clip, which must write what
# the build's dist/ tool writes; its --version reads the version blocks.
# Usage: check_zip.sh BUILD_DIR VERSION WINE_RUN WINE_PREFIX
set -euo pipefail
build=$1
version=$2
wine_run=$3
wine_prefix=$4
source "$(dirname "$0")/common.sh"

cpack_into ZIP "$build"
name="Quorvantix-$version-win64"
zip="$scratch/out/$name.zip"
[ -f "$zip" ] || {
  fail "no $(basename "$zip"); CPack made: $(ls "$scratch/out")"
  exit 1
}
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
frei0r=()
for effect in wall_mirror table_mirror flip_horizontal flip_vertical flip_both \
  rotate_left rotate_right lake multiply repeating_cubes; do
  frei0r+=("$name/frei0r-1/quorvantix_$effect.dll")
done
want=$(printf '%s\n' "$name/HOSTS.txt" "$name/ZelSurface.dll" \
  "$name/bin/quorvantix.exe" "$name/plugins/Quorvantix.dll" \
  "$name/plugins/QuorvantixRes.ae" "${frei0r[@]}" | sort)
have=$(cd "$scratch/unpacked" && find . -type f | sed 's|^\./||' | sort)
if [ "$have" != "$want" ]; then
  fail "the zip's files:"
  diff <(echo "$want") <(echo "$have") || true
else
  echo "ok: $(echo "$have" | wc -l) files"
fi

run() { "$wine_run" "$wine_prefix" "$@"; }
tool="$scratch/unpacked/$name/bin/quorvantix.exe"
built="$build/dist/bin/quorvantix.exe"
run "$tool" -q generate "$scratch/clip.y4m" --frames 4 --size 64x48
run "$built" -q apply "Wall Mirror" "$scratch/clip.y4m" "$scratch/built.y4m"
run "$tool" -q apply "Wall Mirror" "$scratch/clip.y4m" "$scratch/zipped.y4m"
if [ -s "$scratch/built.y4m" ] && cmp -s "$scratch/built.y4m" "$scratch/zipped.y4m"; then
  echo "ok: the zip's tool writes the build's bytes"
else
  fail "the zip's tool writes other bytes than the build's"
fi
report=$(run "$tool" --version | tr -d '\r')
echo "$report"
for binary in "module Quorvantix.dll" "surface library ZelSurface.dll" \
  "resource module QuorvantixRes.ae"; do
  grep -q "^$binary $version (" <<<"$report" ||
    fail "--version does not give $binary $version"
done
exit "$status"
