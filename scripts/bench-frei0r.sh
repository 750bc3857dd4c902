#!/usr/bin/env bash
# Milliseconds a frame of the frei0r plug-ins in ffmpeg, against ffmpeg's own
# filter for the same effect and against the tool's plane-wise path, in one
# run on one machine: a 1920x1080 RGBA clip of QVX_BENCH_FRAMES (60) frames
# in tmpfs, everything on one thread, output thrown away. ffmpeg's figures
# are over its own reading of the clip (the same command with -vf null), so
# they are the filter's time. The tool's figure is its whole run on the same
# frames as a 4:4:4 stream with alpha (R, G, B and A as four planes, which
# the module sees exactly as the plug-in hands them), reading and writing
# included. Best of QVX_BENCH_RUNS (3).
#   scripts/bench-frei0r.sh [--no-build]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
[ "${1:-}" = --no-build ] || "$root/scripts/build.sh" native >/dev/null
dist="$root/build/native/dist"
tool="$dist/bin/quorvantix"
[ -x "$tool" ] && [ -d "$dist/frei0r-1" ] ||
  { echo "bench-frei0r: $dist is not built" >&2; exit 1; }

runs=${QVX_BENCH_RUNS:-3}
frames=${QVX_BENCH_FRAMES:-60}
width=1920
height=1080
size="${width}x${height}"

source "$root/scripts/bench-common.sh"
bench_workdir bench-frei0r
clip="$work/clip.rgba"
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=$size:rate=25" \
  -frames:v "$frames" -pix_fmt rgba -f rawvideo "$clip"
ffmpeg -nostdin -v error -f rawvideo -pix_fmt rgba -s "$size" -i "$clip" \
  -pix_fmt yuva444p -strict -1 -f yuv4mpegpipe "$work/clip.y4m"
export FREI0R_PATH="$dist/frei0r-1"

ms() { awk -v t="$1" -v n="$frames" 'BEGIN { printf "%.2f", t * 1000 / n }'; }
over() { awk -v t="$1" -v b="$2" -v n="$frames" 'BEGIN { printf "%.2f", (t - b) * 1000 / n }'; }

through_ffmpeg() {
  seconds ffmpeg -nostdin -v error -threads 1 -f rawvideo -pix_fmt rgba \
    -s "$size" -i "$clip" -filter_threads 1 -vf "$1" -f null -
}

# effect | plug-in | ffmpeg's filter on RGBA (empty: none)
effects=(
  "Flip Horizontal|quorvantix_flip_horizontal|hflip"
  "Flip Vertical|quorvantix_flip_vertical|vflip"
  "Flip Both|quorvantix_flip_both|hflip,vflip"
  "Table Mirror|quorvantix_table_mirror|split[a][b];[a]crop=iw:ih/2:0:0[top];[b]crop=iw:ih/2:0:0,vflip[low];[top][low]vstack"
  "Wall Mirror|quorvantix_wall_mirror|split[a][b];[a]crop=iw/2:ih:0:0[left];[b]crop=iw/2:ih:0:0,hflip[right];[left][right]hstack"
  "Rotate Left|quorvantix_rotate_left|transpose=2,scale=${width}:${height}"
  "Rotate Right|quorvantix_rotate_right|transpose=1,scale=${width}:${height}"
  "Multiply|quorvantix_multiply|"
  "Lake|quorvantix_lake|"
  "Repeating Cubes|quorvantix_repeating_cubes|"
)

base=""
for ((i = 0; i < runs; i++)); do base=$(lower "$(through_ffmpeg null)" "$base"); done
echo "$frames frames of $size RGBA, best of $runs, 1 thread; ffmpeg reads a frame in $(ms "$base") ms"
echo
echo "| effect | plug-in in ffmpeg, ms | tool plane-wise, ms (with its I/O) | ffmpeg's filter, ms |"
echo "|---|---|---|---|"
for entry in "${effects[@]}"; do
  IFS='|' read -r name plugin graph <<<"$entry"
  mine="" tool_best="" theirs=""
  for ((i = 0; i < runs; i++)); do
    mine=$(lower "$(through_ffmpeg "frei0r=filter_name=$plugin")" "$mine")
    tool_best=$(lower "$(seconds "$tool" -q apply "$name" "$work/clip.y4m" - \
      --path planes --threads 1)" "$tool_best")
    [ -z "$graph" ] || theirs=$(lower "$(through_ffmpeg "$graph")" "$theirs")
  done
  row="| $name | $(over "$mine" "$base") | $(ms "$tool_best") |"
  if [ -n "$graph" ]; then row+=" $(over "$theirs" "$base") |"; else row+=" none |"; fi
  echo "$row"
done
