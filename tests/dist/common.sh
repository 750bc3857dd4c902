# What every check of the dist shares, sourced after its arguments are read:
# a scratch folder removed on exit, fail() that marks the check failed and
# goes on, and the packages CPack makes from a build.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

fail() {
  echo "FAIL: $*"
  status=1
}

# cpack_into GENERATOR BUILD_DIR: the package into $scratch/out; its log is
# shown and the check ends when CPack fails.
cpack_into() {
  cpack --config "$2/CPackConfig.cmake" -G "$1" -B "$scratch/out" \
    >"$scratch/cpack.log" || {
    cat "$scratch/cpack.log"
    exit 1
  }
}
