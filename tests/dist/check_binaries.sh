#!/usr/bin/env bash
# Checks what the built binaries export and, on Windows, import: a host
# machine has no compiler runtime DLLs, so only system DLLs may be named.
# On Windows it also checks that no 256- or 512-bit register is moved with
# an alignment-checking instruction: the stack there is only 16-byte
# aligned, so a spill with one would fault.
# Usage: check_binaries.sh elf|pe OBJDUMP DIST_DIR
set -euo pipefail
kind=$1
objdump=$2
dist=$3
status=0

fail() {
  echo "FAIL: $*"
  status=1
}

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
fi
exit "$status"
