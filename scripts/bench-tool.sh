#!/usr/bin/env bash
# Frames per second of the tool against ffmpeg, in one run on one machine:
# a 1920x1080 clip of 120 frames (made by the tool) through each effect, on
# 1 thread and on all cores, and through ffmpeg's equivalent filter graph on
# 1 thread. Both read the clip from tmpfs and write a YUV4MPEG2 stream to
# /dev/null. Each figure is the best of QVX_BENCH_RUNS (3) wall-clock runs.
# Prints a markdown table; "ratio" is the tool's 1-thread fps over ffmpeg's.
#   scripts/bench-tool.sh [--no-build]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
[ "${1:-}" = --no-build ] || "$root/scripts/build.sh" native >/dev/null
tool="$root/build/native/dist/bin/quorvantix"
[ -x "$tool" ] || { echo "bench-tool: $tool is not built" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "bench-tool: ffmpeg is missing" >&2; exit 1; }

runs=${QVX_BENCH_RUNS:-3}
frames=120
width=1920
height=1080
cores=$(nproc)

# tmpfs, so that reading the clip costs neither side a disk.
tmp_root=/dev/shm
[ -d "$tmp_root" ] && [ -w "$tmp_root" ] || tmp_root=${TMPDIR:-/tmp}
work=$(mktemp -d "$tmp_root/qvx-bench-tool.XXXXXX")
trap 'rm -rf "$work"' EXIT
clip="$work/clip.y4m"
"$tool" generate "$clip" --frames "$frames" --size "${width}x${height}" >/dev/null

# Best wall-clock seconds of $runs runs of the command; any failed run stops
# the script, so that no figure comes from a run that did not finish.
best_of() {
  local best="" start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" \
      'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.6f", b }')
  done
  echo "$best"
}

fps() { awk -v n="$frames" -v t="$1" 'BEGIN { printf "%.1f", n / t }'; }

tool_fps() {
  fps "$(best_of "$tool" apply "$1" "$clip" - --threads "$2")"
}

ffmpeg_fps() {
  fps "$(best_of ffmpeg -nostdin -v error -threads 1 -i "$clip" \
    -filter_threads 1 -vf "$1" -threads 1 -pix_fmt yuv420p \
    -f yuv4mpegpipe -)"
}

h2=$((height / 2)) w6=$((width / 6)) h6=$((height / 6))
# effect | ffmpeg's graph (empty: none) | how the table names it
effects=(
  "Flip Horizontal|hflip|hflip"
  "Flip Vertical|vflip|vflip"
  "Flip Both|hflip,vflip|hflip,vflip"
  "Table Mirror|split[a][b];[a]crop=iw:ih/2:0:0[top];[b]crop=iw:ih/2:0:0,vflip[low];[top][low]vstack|crop, vflip, vstack"
  "Wall Mirror|split[a][b];[a]crop=iw/2:ih:0:0[left];[b]crop=iw/2:ih:0:0,hflip[right];[left][right]hstack|crop, hflip, hstack"
  "Rotate Left|transpose=2,scale=${width}:${height}|transpose=2, scale"
  "Rotate Right|transpose=1,scale=${width}:${height}|transpose=1, scale"
  # tile lays out its last 36 inputs; overlapping by 35 gives one frame out
  # for each frame in, each a 6x6 grid of reduced pictures.
  "Multiply|scale=${w6}:${h6},tile=6x6:overlap=35:init_padding=35|scale, tile=6x6"
  "Lake|scale=${width}:${h2},split[a][b];[b]vflip[low];[a][low]vstack|scale, vflip, vstack"
  "Repeating Cubes||"
)

echo "$frames frames of ${width}x${height}, best of $runs, $cores cores ($(nproc) threads for \"all cores\")"
echo
echo "| effect | tool fps, 1 thread | tool fps, $cores threads | ffmpeg fps, 1 thread | ratio (1 thread) |"
echo "|---|---|---|---|---|"
for entry in "${effects[@]}"; do
  IFS='|' read -r name graph label <<<"$entry"
  one=$(tool_fps "$name" 1)
  all=$(tool_fps "$name" "$cores")
  if [ -n "$graph" ]; then
    theirs=$(ffmpeg_fps "$graph")
    ratio=$(awk -v a="$one" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    echo "| $name | $one | $all | $theirs (\`$label\`) | $ratio |"
  else
    echo "| $name | $one | $all | no equivalent | |"
  fi
done
