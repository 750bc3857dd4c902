#!/usr/bin/env bash
# Checks what the built binaries export and, on Windows, import: a host
# machine has no compiler runtime DLLs, so only system DLLs may be named.
# On Windows it also checks that no 256- or 512-bit register is moved with
# an alignment-checking instruction: the stack there is only 16-byte
# aligned, so a spill with one would fault.
# Every PE binary of the dist (on Linux the resource module) carries the
# project's version block, and on Windows the code binaries carry no debug
# information but a link to a file beside the dist that holds it.
# Usage: check_binaries.sh elf|pe OBJDUMP DIST_DIR WINDRES VERSION
#          [OBJCOPY DEBUG_DIR]
set -euo pipefail
kind=$1
objdump=$2
dist=$3
windres=$4
version=$5
objcopy=${6:-}
debug_dir=${7:-}
source "$(dirname "$0")/common.sh"

# "INDEX NAME" lines of a PE file's export name table.
pe_name_table() {
  "$objdump" -p "$1" |
    sed -nE '/^\[Ordinal\/Name Pointer\] Table/,/^$/ s/^[[:space:]]*\[[[:space:]]*([0-9]+)\][[:space:]]+([^[:space:]]+)$/\1 \2/p'
}

expect_exports() {
  local file=$1
  shift
  local want have
  want=$(printf '%s\n' "$@" | sort)
  if [ "$kind" = elf ]; then
    have=$("$objdump" -T "$file" | awk '$2 == "g" && $4 == ".text" {print $NF}' | sort)
  else
    have=$(pe_name_table "$file" | awk '{print $2}' | sort)
  fi
  if [ "$have" != "$want" ]; then
    fail "$file exports [$(echo $have)], expected [$(echo $want)]"
  else
    echo "ok: $(basename "$file") exports $(echo $have)"
  fi
}

expect_ordinal() {
  local file=$1 name=$2 ordinal=$3 have
  # The name table lists each name with its index into the address table;
  # the ordinal is that index plus the table's ordinal base.
  local base
  base=$("$objdump" -p "$file" | sed -nE 's/.*Ordinal Base ([0-9]+).*/\1/p' | head -n 1)
  have=$(pe_name_table "$file" | awk -v name="$name" -v base="$base" '$2 == name {print $1 + base}')
  if [ "$have" != "$ordinal" ]; then
    fail "$file: $name has ordinal '$have', expected $ordinal"
  else
    echo "ok: $(basename "$file") $name has ordinal $ordinal"
  fi
}

expect_system_imports() {
  local file=$1 dll
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | user32.dll | oleaut32.dll | msvcrt.dll | advapi32.dll | ntdll.dll) ;;
      *) fail "$(basename "$file") imports $dll, which is not a system DLL" ;;
    esac
  done < <("$objdump" -p "$file" | awk '/DLL Name:/ {print $3}')
  echo "ok: $(basename "$file") imports $("$objdump" -p "$file" | awk '/DLL Name:/ {printf "%s ", $3}')"
}

expect_no_aligned_wide_moves() {
  local file=$1 found
  found=$("$objdump" -d --no-show-raw-insn "$file" |
    grep -E '\bvmov(dqa(32|64)?|aps|apd)\b.*%[yz]mm' || true)
  if [ -n "$found" ]; then
    fail "$(basename "$file") moves wide registers with aligned moves:"
    echo "$found" | head -n 5
  else
    echo "ok: $(basename "$file") has no aligned 256- or 512-bit moves"
  fi
}

# The VERSIONINFO block as windres gives it back, against the one expected
# from the project's version: the numbers, the file kind and every string.
expect_version() {
  local file=$1 kind_code=$2 description=$3 product=$4 have want numbers
  local name internal
  name=$(basename "$file")
  internal=${name%.*}
  IFS=. read -r -a numbers <<<"$version"
  numbers=("${numbers[@]}" 0 0 0)
  want=$(
    printf ' FILEVERSION %s, %s, %s, %s\n' "${numbers[@]:0:4}"
    printf ' PRODUCTVERSION %s, %s, %s, %s\n' "${numbers[@]:0:4}"
    printf ' FILETYPE 0x%s\n' "$kind_code"
    printf '      VALUE "FileDescription", "%s"\n' "$description"
    printf '      VALUE "FileVersion", "%s"\n' "$version"
    printf '      VALUE "InternalName", "%s"\n' "$internal"
    printf '      VALUE "OriginalFilename", "%s"\n' "$name"
    printf '      VALUE "ProductName", "%s"\n' "$product"
    printf '      VALUE "ProductVersion", "%s"\n' "$version"
    printf '    VALUE "Translation", 0x409, 1200\n'
  )
  if ! have=$("$windres" -i "$file" -O rc 2>&1); then
    fail "$name: windres cannot read its resources: $have"
    return
  fi
  have=$(echo "$have" | sed -n '/VERSIONINFO/,$p' |
    grep -E '^ (FILEVERSION|PRODUCTVERSION|FILETYPE) |VALUE ')
  if [ "$have" != "$want" ]; then
    fail "$name version block:"
    diff <(echo "$want") <(echo "$have") || true
  else
    echo "ok: $name carries version $version ($description)"
  fi
}

# No debug section in the binary; its .gnu_debuglink names a file of
# DEBUG_DIR whose CRC it records and which holds the debug information.
expect_separate_debug() {
  local file=$1 name link target
  name=$(basename "$file")
  if "$objdump" -h "$file" | grep -q ' \.debug_'; then
    fail "$name still carries debug sections"
  fi
  if ! "$objdump" -h "$file" | grep -q ' \.gnu_debuglink '; then
    fail "$name has no debug link"
    return
  fi
  link="$scratch/$name.link"
  "$objcopy" --dump-section .gnu_debuglink="$link" "$file" "$scratch/$name.copy"
  # The link: the file name, a zero, padding to four bytes, the CRC-32.
  target=$(python3 - "$link" "$debug_dir" <<'PY'
import os, struct, sys, zlib
data = open(sys.argv[1], "rb").read()
name = data.split(b"\0", 1)[0].decode()
crc_at = (len(name) + 1 + 3) // 4 * 4
(crc,) = struct.unpack_from("<I", data, crc_at)
path = os.path.join(sys.argv[2], name)
if not os.path.isfile(path):
    print(f"missing {path}")
elif zlib.crc32(open(path, "rb").read()) != crc:
    print(f"CRC mismatch {path}")
else:
    print(f"ok {path}")
PY
  )
  if [ "${target%% *}" != ok ]; then
    fail "$name: debug link to $target"
  elif ! "$objdump" -h "${target#ok }" | grep -q ' \.debug_info'; then
    fail "$name: ${target#ok } holds no debug information"
  else
    echo "ok: $name links its debug information in ${target#ok }"
  fi
}

module="$dist/plugins/Quorvantix.dll"
surface="$dist/ZelSurface.dll"
for f in "$module" "$surface"; do
  [ -f "$f" ] || fail "missing $f"
done
[ "$status" -eq 0 ] || exit 1

expect_exports "$module" CreateClip CreateObject
expect_exports "$surface" CreateObject
if [ "$kind" = pe ]; then
  expect_ordinal "$module" CreateObject 1
  expect_ordinal "$module" CreateClip 2
  expect_system_imports "$module"
  expect_system_imports "$surface"
  expect_no_aligned_wide_moves "$module"
  expect_no_aligned_wide_moves "$surface"
  expect_version "$module" 2 "Quorvantix video effects" Quorvantix
  expect_version "$surface" 2 "ZelSurface surface library" ZelSurface
  expect_version "$dist/bin/quorvantix.exe" 1 "Quorvantix reference host" \
    Quorvantix
  for f in "$module" "$surface" "$dist/bin/quorvantix.exe"; do
    expect_separate_debug "$f"
  done
fi
# The frei0r plug-ins: the frei0r entry points and nothing else.
suffix=$([ "$kind" = pe ] && echo dll || echo so)
for effect in wall_mirror table_mirror flip_horizontal flip_vertical flip_both \
  rotate_left rotate_right lake multiply repeating_cubes; do
  plugin="$dist/frei0r-1/quorvantix_$effect.$suffix"
  if [ ! -f "$plugin" ]; then
    fail "missing $plugin"
    continue
  fi
  expect_exports "$plugin" f0r_init f0r_deinit f0r_get_plugin_info \
    f0r_get_param_info f0r_construct f0r_destruct f0r_set_param_value \
    f0r_get_param_value f0r_update
  if [ "$kind" = pe ]; then
    expect_system_imports "$plugin"
    expect_no_aligned_wide_moves "$plugin"
    expect_separate_debug "$plugin"
  fi
done
if [ "$kind" = pe ]; then
  expect_version "$dist/frei0r-1/quorvantix_lake.dll" 2 \
    "Quorvantix Lake for frei0r hosts" Quorvantix
fi
# The resource module is the same PE file on every platform.
expect_version "$dist/plugins/QuorvantixRes.ae" 2 \
  "Quorvantix texts and pictures" Quorvantix
exit "$status"
