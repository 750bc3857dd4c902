# What the timing scripts share; sourced, not run.

# A scratch folder in tmpfs where there is one, so that reading the clip
# costs no side a disk; removed when the script ends.
bench_workdir() {
  local root=/dev/shm
  [ -d "$root" ] && [ -w "$root" ] || root=${TMPDIR:-/tmp}
  work=$(mktemp -d "$root/qvx-$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

# Wall-clock seconds of one run of the command; a failed run stops the
# script, so that no figure comes from a run that did not finish.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }'
}

# The lower of two figures; the second may be empty (none yet).
lower() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
