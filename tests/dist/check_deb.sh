#!/usr/bin/env bash
# The Debian package as CPack makes it from this build: its metadata and
# file list by dpkg-deb, then its files unpacked and its tool run there,
# which must write the build tree's bytes.
# Usage: check_deb.sh BUILD_DIR LIBDIR VERSION
set -euo pipefail
build=$1
libdir=$2
version=$3
source "$(dirname "$0")/common.sh"

cpack_into DEB "$build"
deb="$scratch/out/quorvantix_${version}_amd64.deb"
[ -f "$deb" ] || {
  fail "no $(basename "$deb"); CPack made: $(ls "$scratch/out")"
  exit 1
}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvantix ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = video ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# The libraries the tool and the module link, as dpkg-shlibdeps found them.
depends=$(field Depends)
for package in libc6 libstdc++6 libgcc-s1 libpng16-16; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "Depends ($depends) lacks $package"
done
echo "ok: $(field Package) $(field Version) $(field Architecture), depends on $depends"

want=$(printf '%s\n' ./usr/bin/quorvantix ./usr/$libdir/quorvantix/ZelSurface.dll \
  ./usr/$libdir/quorvantix/plugins/Quorvantix.dll \
  ./usr/$libdir/quorvantix/plugins/QuorvantixRes.ae \
  ./usr/share/bash-completion/completions/quorvantix \
  ./usr/share/man/man1/quorvantix.1.gz \
  ./usr/$libdir/frei0r-1/quorvantix_wall_mirror.so \
  ./usr/$libdir/frei0r-1/quorvantix_table_mirror.so \
  ./usr/$libdir/frei0r-1/quorvantix_flip_horizontal.so \
  ./usr/$libdir/frei0r-1/quorvantix_flip_vertical.so \
  ./usr/$libdir/frei0r-1/quorvantix_flip_both.so \
  ./usr/$libdir/frei0r-1/quorvantix_rotate_left.so \
  ./usr/$libdir/frei0r-1/quorvantix_rotate_right.so \
  ./usr/$libdir/frei0r-1/quorvantix_lake.so \
  ./usr/$libdir/frei0r-1/quorvantix_multiply.so \
  ./usr/$libdir/frei0r-1/quorvantix_repeating_cubes.so \
  | sort)
have=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
if [ "$have" != "$want" ]; then
  fail "the package's files:"
  diff <(echo "$want") <(echo "$have") || true
else
  echo "ok: $(echo "$have" | wc -l) files"
fi
mode=$(dpkg-deb -c "$deb" | awk '$6 == "./usr/bin/quorvantix" {print $1}')
[ "$mode" = -rwxr-xr-x ] || fail "./usr/bin/quorvantix has mode $mode"

dpkg-deb -x "$deb" "$scratch/root"
tool="$scratch/root/usr/bin/quorvantix"
built="$build/dist/bin/quorvantix"
"$built" -q generate "$scratch/clip.y4m" --frames 4 --size 48x32
"$built" -q apply "Table Mirror" "$scratch/clip.y4m" "$scratch/built.y4m"
"$tool" -q apply "Table Mirror" "$scratch/clip.y4m" "$scratch/packaged.y4m"
if cmp -s "$scratch/built.y4m" "$scratch/packaged.y4m"; then
  echo "ok: the packaged tool writes the build's bytes"
else
  fail "the packaged tool writes other bytes than the build's"
fi
"$tool" --version | grep -qxF \
  "module Quorvantix.dll $version ($scratch/root/usr/$libdir/quorvantix/plugins/Quorvantix.dll)" ||
  fail "the packaged tool does not report the packaged module's version"
exit "$status"
