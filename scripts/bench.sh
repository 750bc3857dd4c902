#!/usr/bin/env bash
# Builds the benchmarks and prints the table of targets: every figure beside
# the reference it is held against, in one run (bench/report.py), then the
# tool's frames per second against ffmpeg (scripts/bench-tool.sh) and the
# frei0r plug-ins' milliseconds a frame (scripts/bench-frei0r.sh).
#   scripts/bench.sh [--no-tool]
# QVX_BENCH_REPETITIONS (default 3) sets the repetitions of each benchmark.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" bench >/dev/null
python3 "$root/bench/report.py" "$root/build/bench/bench" \
  --repetitions "${QVX_BENCH_REPETITIONS:-3}"
if [ "${1:-}" != --no-tool ]; then
  echo
  echo "== the tool against ffmpeg"
  "$root/scripts/bench-tool.sh"
  echo
  echo "== the frei0r plug-ins in ffmpeg"
  "$root/scripts/bench-frei0r.sh" --no-build
fi
