#!/usr/bin/env bash
# Configures and builds one flavour of the tree under build/<flavour>:
#   native   Linux, the development build and the tool
#   asan     Linux with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan     Linux with ThreadSanitizer, the tests that run threads only
#   windows  Windows x86-64 with mingw-w64 (needs native for its generator)
#   fuzz     the libFuzzer targets, with clang
#   bench    the benchmarks, optimised
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:?usage: build.sh native|asan|tsan|windows|fuzz|bench}
jobs=${QVX_JOBS:-$(nproc)}
dir="$root/build/$flavour"

common=(-DQVX_WERROR=ON)
case "$flavour" in
  native) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=Debug -DQVX_SANITIZE=ON) ;;
  tsan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVX_TSAN=ON) ;;
  windows)
    # The native build makes the pictures and runs the tool's end-to-end
    # tests against the Windows tool; both must be current.
    native="$root/build/native"
    if [ -f "$native/CMakeCache.txt" ]; then
      cmake --build "$native" -j "$jobs" --target picgen host_cli_test
    else
      "$0" native
    fi
    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake"
      -DQVX_PICGEN="$native/resources/picgen/picgen"
      -DQVX_HOST_CLI_TEST="$native/tests-bin/host_cli_test")
    ;;
  fuzz)
    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVX_FUZZ=ON
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    ;;
  bench) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVX_BENCHMARKS=ON -DQVX_TESTS=OFF) ;;
  *)
    echo "unknown flavour: $flavour" >&2
    exit 2
    ;;
esac

targets=()
# The fuzz flavour builds its fuzz targets only.
[ "$flavour" = fuzz ] && targets=(--target pe_reader_fuzz params_fuzz project_xml_fuzz
  picture_fuzz y4m_fuzz create_from_dib_fuzz tdib_fuzz)
# The tsan flavour builds the tests that run threads (and what they load).
[ "$flavour" = tsan ] && targets=(--target interfaces_test platform_test
  core_test params_test surface_unit_test surface_dll_test effects_cubes_test
  module_load_test host_unit_test host_cli_test quorvantix_resources)

cmake -S "$root" -B "$dir" "${common[@]}" "${args[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" "${targets[@]}"
