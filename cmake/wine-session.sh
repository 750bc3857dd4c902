#!/bin/sh
# Makes the build's Wine prefix and starts the session the tests share: the
# server, kept 30 seconds past its last program, and the system programs
# Wine starts with the first one. Those outlive that program and keep its
# output open; started here, they hold a log file, not a test's output, so
# each test ends when its own program does.
# Usage: wine-session.sh PREFIX
prefix=$1
export WINEPREFIX="$prefix"
log="$prefix.session.log"
mkdir -p "$prefix"
wineserver -p30 </dev/null >"$log" 2>&1
exec "$(dirname "$0")/wine-run.sh" "$prefix" wineboot -i </dev/null >>"$log" 2>&1
