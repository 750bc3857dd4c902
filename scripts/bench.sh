#!/usr/bin/env bash
# Builds the benchmarks and runs each once, side by side with the references
# they are held against (libyuv, memcpy). Medians of a few repetitions.
# Then the tool's frames per second against ffmpeg (scripts/bench-tool.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" bench >/dev/null
bench="$root/build/bench/bench"
reps=(--benchmark_repetitions=${QVX_BENCH_REPETITIONS:-5}
  --benchmark_report_aggregates_only=true)

echo "== surface library"
"$bench/surface/surface_bench" "${reps[@]}"
echo "== pixel kernels and flip effects"
python3 "$root/bench/effects/kernels/report.py" \
  "$bench/effects/kernels/qvx_bench_effects"
echo "== mirror, lake, multiply, repeating cubes, rotations"
"$bench/effects/reflect/qvx_bench_reflect" "${reps[@]}"
if [ -x "$root/scripts/bench-tool.sh" ] && [ "${1:-}" != --no-tool ]; then
  echo "== the tool against ffmpeg"
  "$root/scripts/bench-tool.sh"
fi
