#!/bin/sh
# Runs a Windows executable under Wine in the build's own prefix.
# Usage: wine-run.sh PREFIX PROGRAM [ARGS...]
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine turns arguments and file names into UTF-16 through the locale's
# character set: in the C locale any non-ASCII name would be mangled.
export LC_ALL=C.UTF-8
if command -v wine64 >/dev/null 2>&1; then
  exec wine64 "$@"
fi
exec wine "$@"
