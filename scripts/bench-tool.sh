#!/usr/bin/env bash
# Frames per second of the tool against ffmpeg, in one run on one machine:
# a 1920x1080 clip of QVX_BENCH_FRAMES (120) frames (made by the tool)
# through each effect, with --threads 1, 2, 4, 8 and all cores and with the
# default thread count, and through ffmpeg's equivalent filter graph on 1
# thread. Both read the clip from tmpfs and write a YUV4MPEG2 stream to
# /dev/null. Each figure is the best of QVX_BENCH_RUNS (3) wall-clock runs;
# the runs of one effect take turns, so that a disturbance from other work
# on the machine spreads over its figures instead of landing on one.
# Prints a markdown table; "ratio" is the tool's 1-thread fps over ffmpeg's.
#   scripts/bench-tool.sh [--no-build]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
[ "${1:-}" = --no-build ] || "$root/scripts/build.sh" native >/dev/null
tool="$root/build/native/dist/bin/quorvantix"
[ -x "$tool" ] || { echo "bench-tool: $tool is not built" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "bench-tool: ffmpeg is missing" >&2; exit 1; }

runs=${QVX_BENCH_RUNS:-3}
frames=${QVX_BENCH_FRAMES:-120}
width=1920
height=1080
cores=$(nproc)

# 1, 2, 4, 8 and all cores, without repeats and none beyond the cores (the
# tool uses no more threads than cores).
threads=()
for n in 1 2 4 8 "$cores"; do
  [ "$n" -le "$cores" ] || continue
  [[ " ${threads[*]} " == *" $n "* ]] || threads+=("$n")
done

source "$root/scripts/bench-common.sh"
bench_workdir bench-tool
clip="$work/clip.y4m"
"$tool" generate "$clip" --frames "$frames" --size "${width}x${height}" >/dev/null


fps() { awk -v n="$frames" -v t="$1" 'BEGIN { printf "%.1f", n / t }'; }

# The best fps of each configuration of one effect, in the order given:
# "1" to "all" for --threads, "default" for none, "ffmpeg" for the graph.
best_fps() {
  local name=$1 graph=$2 t i
  local -a configs=("${threads[@]}" default) best=()
  [ -n "$graph" ] && configs+=(ffmpeg)
  for ((i = 0; i < runs; i++)); do
    for t in "${!configs[@]}"; do
      local run
      case ${configs[$t]} in
        default) run=$(seconds "$tool" apply "$name" "$clip" -) ;;
        ffmpeg)
          run=$(seconds ffmpeg -nostdin -v error -threads 1 -i "$clip" \
            -filter_threads 1 -vf "$graph" -threads 1 -pix_fmt yuv420p \
            -f yuv4mpegpipe -)
          ;;
        *) run=$(seconds "$tool" apply "$name" "$clip" - --threads "${configs[$t]}") ;;
      esac
      best[t]=$(lower "$run" "${best[t]:-}")
    done
  done
  for t in "${!configs[@]}"; do fps "${best[t]}"; echo; done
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

echo "$frames frames of ${width}x${height}, best of $runs, $cores cores; tool fps by --threads (\"default\": none given)"
echo
header="| effect |"
rule="|---|"
for t in "${threads[@]}"; do
  header+=" $t |"
  rule+="---|"
done
echo "$header default | ffmpeg fps, 1 thread | ratio (1 thread) |"
echo "$rule---|---|---|"
for entry in "${effects[@]}"; do
  IFS='|' read -r name graph label <<<"$entry"
  mapfile -t figures < <(best_fps "$name" "$graph")
  row="| $name |"
  for ((i = 0; i <= ${#threads[@]}; i++)); do row+=" ${figures[i]} |"; done
  if [ -n "$graph" ]; then
    theirs=${figures[${#threads[@]} + 1]}
    ratio=$(awk -v a="${figures[0]}" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    echo "$row $theirs (\`$label\`) | $ratio |"
  else
    echo "$row no equivalent | |"
  fi
done
