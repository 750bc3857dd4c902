#!/usr/bin/env bash
# `cmake --install` into a fresh prefix, which is then moved, so that only
# what the tree holds and finds relative to itself can make it work: the
# files where the GNU install directories put them, and the installed tool
# lists, applies and reports versions as the build tree's tool does, byte
# for byte.
# Usage: check_install.sh BUILD_DIR LIBDIR VERSION MANPAGE
set -euo pipefail
build=$1
libdir=$2
version=$3
manpage=$4
source "$(dirname "$0")/common.sh"
built="$build/dist/bin/quorvantix"

cmake --install "$build" --prefix "$scratch/first" >"$scratch/install.log"
mv "$scratch/first" "$scratch/moved"
prefix="$scratch/moved"

want=$(printf '%s\n' bin/quorvantix "$libdir/quorvantix/ZelSurface.dll" \
  "$libdir/quorvantix/plugins/Quorvantix.dll" \
  "$libdir/quorvantix/plugins/QuorvantixRes.ae" \
  share/bash-completion/completions/quorvantix share/man/man1/quorvantix.1.gz \
  "$libdir/frei0r-1/quorvantix_wall_mirror.so" \
  "$libdir/frei0r-1/quorvantix_table_mirror.so" \
  "$libdir/frei0r-1/quorvantix_flip_horizontal.so" \
  "$libdir/frei0r-1/quorvantix_flip_vertical.so" \
  "$libdir/frei0r-1/quorvantix_flip_both.so" \
  "$libdir/frei0r-1/quorvantix_rotate_left.so" \
  "$libdir/frei0r-1/quorvantix_rotate_right.so" \
  "$libdir/frei0r-1/quorvantix_lake.so" \
  "$libdir/frei0r-1/quorvantix_multiply.so" \
  "$libdir/frei0r-1/quorvantix_repeating_cubes.so" |
  sort)
have=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
if [ "$have" != "$want" ]; then
  fail "installed files:"
  diff <(echo "$want") <(echo "$have") || true
else
  echo "ok: $(echo "$have" | wc -l) files where they belong"
fi
cmp <(gzip -dc "$prefix/share/man/man1/quorvantix.1.gz") "$manpage" ||
  fail "the installed manual page is not the source's"
[ -x "$prefix/bin/quorvantix" ] || fail "the installed tool is not executable"

tool="$prefix/bin/quorvantix"
report=$("$tool" --version)
echo "$report"
modules="$prefix/$libdir/quorvantix"
for line in "quorvantix $version" \
  "module Quorvantix.dll $version ($modules/plugins/Quorvantix.dll)" \
  "surface library ZelSurface.dll $version ($modules/ZelSurface.dll)" \
  "resource module QuorvantixRes.ae $version ($modules/plugins/QuorvantixRes.ae)"; do
  grep -qxF "$line" <<<"$report" || fail "--version lacks \"$line\""
done
grep -qE '^instruction-set tiers: plain( [a-z0-9]+)* \(highest [a-z0-9]+\)$' \
  <<<"$report" || fail "--version names no tiers"

# --module-dir, before --version, names the binaries reported.
grep -qxF "module Quorvantix.dll $version ($build/dist/plugins/Quorvantix.dll)" \
  <<<"$("$tool" --module-dir "$build/dist" --version)" ||
  fail "--version does not follow --module-dir"
grep -qxF "module Quorvantix.dll missing ($scratch/plugins/Quorvantix.dll)" \
  <<<"$("$tool" --module-dir "$scratch" --version)" ||
  fail "--version does not say that a module is missing"

[ "$("$tool" list)" = "$("$built" list)" ] ||
  fail "the installed tool lists other effects than the build's"

"$built" -q generate "$scratch/clip.y4m" --frames 6 --size 64x48
for effect in "Wall Mirror" "Rotate Left" "Lake"; do
  "$built" -q apply "$effect" "$scratch/clip.y4m" "$scratch/built.y4m"
  "$tool" -q apply "$effect" "$scratch/clip.y4m" "$scratch/installed.y4m"
  if cmp -s "$scratch/built.y4m" "$scratch/installed.y4m"; then
    echo "ok: $effect: the installed tool writes the build's bytes"
  else
    fail "$effect: the installed tool writes other bytes than the build's"
  fi
  rm -f "$scratch/built.y4m" "$scratch/installed.y4m"
done
exit "$status"
