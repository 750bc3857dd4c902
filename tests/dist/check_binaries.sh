#!/usr/bin/env bash
# Checks what the built binaries export and, on Windows, import: a host
# machine has no compiler runtime DLLs, so only system DLLs may be named.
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

expect_exports() {
  local file=$1
  shift
  local want have
  want=$(printf '%s\n' "$@" | sort)
  if [ "$kind" = elf ]; then
    have=$("$objdump" -T "$file" | awk '$2 == "g" && $4 == ".text" {print $NF}' | sort)
  else
    have=$("$objdump" -p "$file" |
      awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\s*\[/ {print $NF} on && /^$/ {on = 0}' |
      sort)
  fi
  if [ "$have" != "$want" ]; then
    fail "$file exports [$(echo $have)], expected [$(echo $want)]"
  else
    echo "ok: $(basename "$file") exports $(echo $have)"
  fi
}

expect_ordinal() {
  local file=$1 name=$2 ordinal=$3
  if ! "$objdump" -p "$file" | grep -Eq "^\s*\[\s*[0-9]+\] \+base\[\s*$ordinal\]\s+[0-9a-f]+ $name$"; then
    fail "$file: $name is not ordinal $ordinal"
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
fi
exit "$status"
