#!/usr/bin/env bash
# Builds Tapdeck with its tests and runs every test through ctest: the unit,
# widget, integration and end-to-end tests; in the Windows build (mingw-w64)
# under Wine, the core tests again, the Windows backend's tests and
# Tapdeck.exe itself; the unit and widget tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer; and a short run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
jobs=$(nproc)
# Every test talks to loopback only; a proxy from the environment must not
# come between.
export no_proxy="127.0.0.1,localhost,::1${no_proxy:+,$no_proxy}"
export NO_PROXY="$no_proxy"

# Adds up the ctest runs for one closing line.
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
run_ctest() { # run_ctest BUILD_DIR [CTEST ARGS...]
  local dir=$1
  shift
  local status=0
  (cd "$dir" && ctest --output-on-failure --timeout 600 "$@") | tee -a "$summary" || status=$?
  return "$status"
}

echo "== tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
run_ctest build

echo "== core and Windows backend tests under Wine (Windows build)"
source tools/lib/wine.sh
source tools/lib/display.sh
# Everything the Windows build makes and every test it registers: the core's
# tests again, the backend's tests, the stand-in adb.exe, and Tapdeck.exe
# itself (its start, and a whole session driven by keys). Test discovery at
# build time already runs the .exe, so the build, too, runs inside the Wine
# environment. The window tests and Tapdeck.exe need an X display: Xvfb,
# started before Wine so that Wine's desktop and its clipboard bridge use it
# too. The session brings its own window manager (openbox) onto it while it
# runs; the other tests run without one.
windows_tests() {
  cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake -DTAPDECK_BUILD_TESTS=ON
  cmake --build build-win -j "$jobs"
  run_ctest build-win --no-tests=error
}
(
  start_xvfb
  trap stop_xvfb EXIT
  with_wine build-win windows_tests
)

echo "== core, unit and widget tests under sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAPDECK_SANITIZE=ON
cmake --build build-asan -j "$jobs" --target tapdeck_tests tapdeck_core_tests
run_ctest build-asan -L 'unit|core'

echo "== fuzzers (short run)"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAPDECK_FUZZ=ON -DTAPDECK_BUILD_TESTS=OFF
cmake --build build-fuzz -j "$jobs" --target fuzz_device_listing fuzz_version_reply fuzz_png_check fuzz_adb_server_reply \
  fuzz_raw_frame fuzz_macro_file
run_ctest build-fuzz

total=$(sed -n 's/.* tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$summary" |
  awk '{failed += $1; all += $2} END {printf "%d passed, %d failed", all - failed, failed}')
echo "suites: $total"
