#!/usr/bin/env bash
# Sets up, builds and runs every test: the format check, the native suite,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# tests that run threads and the tool's threaded apply under
# ThreadSanitizer, the Windows suite under Wine, and the fuzz targets for a
# bounded time. The native suite and the Windows kernel and effect tests run
# again with the kernels held to their SSE2 and plain forms (QVX_CPU_MASK),
# so those run on this machine too. Fails if any fails.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QVX_JOBS:-$(nproc)}
"$root/scripts/setup.sh" || exit 1

declare -A outcome
passed=0
failed=0

run_suite() {
  local name=$1
  shift
  echo
  echo "=== $name"
  if "$@"; then
    outcome[$name]=passed
    passed=$((passed + 1))
  else
    outcome[$name]=FAILED
    failed=$((failed + 1))
  fi
}

suite() {
  local flavour=$1
  shift
  "$root/scripts/build.sh" "$flavour" &&
    ctest --test-dir "$root/build/$flavour" -j "$jobs" --output-on-failure \
      --timeout 900 "$@"
}

# The same built tests again, the kernels held to the tiers up to $1.
masked() {
  local tier=$1 flavour=$2
  shift 2
  QVX_CPU_MASK=$tier ctest --test-dir "$root/build/$flavour" -j "$jobs" \
    --output-on-failure --timeout 900 "$@"
}
wine_kernel_tests="kernels|surface_unit|effects"

# ThreadSanitizer over the tests that start threads, and the tool's apply
# with workers through the end-to-end tests that compare thread counts.
tsan_tests="^(interfaces|platform|core|params|surface_unit|surface_dll"
tsan_tests+="|effects_cubes|module_load|host_unit)_test$"
tsan_cli_tests="Cli.ThreadCountsGiveIdenticalStreams"
tsan_cli_tests+=":Cli.InPlaceAndPipesGiveTheSameStream"
threads() {
  "$root/scripts/build.sh" tsan &&
    ctest --test-dir "$root/build/tsan" -j "$jobs" --output-on-failure \
      --timeout 900 -R "$tsan_tests" &&
    "$root/build/tsan/tests-bin/host_cli_test" --gtest_color=no \
      --gtest_filter="$tsan_cli_tests"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}

run_suite format "$root/scripts/check-format.sh"
run_suite native suite native
run_suite native-sse2 masked sse2 native
run_suite native-plain masked plain native
run_suite sanitizers suite asan
run_suite threads threads
# Under Wine each test's own output is shown, so the run proves the suite
# really executed there.
run_suite windows suite windows -V
run_suite windows-sse2 masked sse2 windows -R "$wine_kernel_tests"
run_suite windows-plain masked plain windows -R "$wine_kernel_tests"
run_suite fuzz suite fuzz -L fuzz

echo
for name in format native native-sse2 native-plain sanitizers threads windows \
  windows-sse2 windows-plain fuzz; do
  printf '%-13s %s\n' "$name" "${outcome[$name]}"
done
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
