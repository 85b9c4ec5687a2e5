#!/usr/bin/env bash
# Builds the benchmarks in build-bench and runs all four, then prints their
# figures together. Not part of the test command.
#   1. action overhead: the dialog's handlers / the same adb commands run bare
#      (1b: several instances at once; 1c: the screen preview after a capture;
#      1d: the same for the Windows program, built in build-win, under Wine;
#      1e: the live screen, ten minutes of it, and a swipe to 16 instances;
#      1f: macro playback's timing on 16 instances)
#   2. start-up: time to window and peak RSS / a minimal two-web-view dialog
#   3. refresh over listings of 10 to 1 000 000 lines, the memory given back,
#      and a listing past the read bound
#   4. start with the web host unreachable
# Usage: bash bench/run.sh
#   BENCH_STARTUP_RUNS (default 10) and BENCH_OFFLINE_RUNS (default 3) set
#   how many times each program is started.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-bench"

bash tools/install-deps.sh
# What only the benchmarks need: GNU time, and the X headers of the window timer.
missing=()
for p in time libx11-dev libxcb1-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi

source tools/lib/display.sh
source tools/lib/wine.sh

# The browser engine refuses to start as root with its sandbox on, and the
# program never turns it off by itself.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
source bench/lib/windows.sh

# The web host address is fixed at build time. This build's own copy of the
# program gets a loopback port that is free, which the start-up runs give to
# the stand-in host and the offline runs to a silent host or to no one. The
# shipped default (TAPDECK_WEB_HOST in the top CMakeLists.txt) is not
# touched; only this build directory's cache holds the port. Should the port
# be taken meanwhile, the build moves to another one before those runs.
build_on_free_port() {
  local port=
  [ -f "$build/CMakeCache.txt" ] && port=$(build_web_port "$build")
  if [ -z "$port" ] || port_listening "$port"; then
    port=$(free_port)
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAPDECK_BUILD_TESTS=OFF \
    -DTAPDECK_BUILD_BENCH=ON "-DTAPDECK_WEB_HOST=http://127.0.0.1:$port" >/dev/null
  cmake --build "$build" -j "$(nproc)"
}
build_on_free_port

results="$build/bench-results"
mkdir -p "$results"
rm -f "$results"/*.txt
echo "bench: results go to $results"

echo
echo "#### 1. action overhead (against the simulated device)"
# adb's pull reports each file on the output; that chatter is left out here.
QT_QPA_PLATFORM=offscreen "$build/bench/tapdeck_action_bench" >"$results/action.txt" 2>&1 ||
  { cat "$results/action.txt"; exit 1; }
grep -v 'file pulled' "$results/action.txt"

# Runs one in-process benchmark into $results/NAME.txt and shows it without
# the lines matching FILTER. The targets' verdicts are in the output; a
# missed one (exit 2) does not stop the run.
run_bench() { # NAME PROGRAM FILTER
  QT_QPA_PLATFORM=offscreen "$build/bench/$2" >"$results/$1.txt" 2>&1 ||
    [ $? -eq 2 ] || { cat "$results/$1.txt"; exit 1; }
  grep -v "$3" "$results/$1.txt"
}

echo
echo "#### 1b. several instances at once (against the simulated instances)"
run_bench several tapdeck_several_bench 'file pulled'

echo
echo "#### 1c. screen preview after a capture"
run_bench preview tapdeck_preview_bench 'propagateSizeHints\|XDG_RUNTIME_DIR'

echo
echo "#### 1e. the screen window at work: live frames, ten minutes of them, a swipe to 16"
run_bench live tapdeck_live_bench 'propagateSizeHints\|XDG_RUNTIME_DIR'

echo
echo "#### 1f. macro playback timing on 16 simulated instances"
run_bench macro tapdeck_macro_bench 'propagateSizeHints\|XDG_RUNTIME_DIR'

echo
echo "#### 1d. screen preview after a capture, Windows program under Wine"
# The Windows build of tools/test.sh, with this benchmark added. Its window
# needs an X display, started before Wine so that Wine's desktop uses it.
windows_preview_bench() {
  cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake -DTAPDECK_BUILD_BENCH=ON >/dev/null || return 1
  cmake --build build-win -j "$(nproc)" --target tapdeck_preview_bench_win32 || return 1
  "$WINELOADER" build-win/bench/win32/tapdeck_preview_bench_win32.exe \
    >"$results/preview-win.txt" 2>&1 </dev/null
}
: >"$results/preview-win.txt"
(
  start_xvfb || exit 1
  trap stop_xvfb EXIT
  with_wine build-win windows_preview_bench
) || [ $? -eq 2 ] || { cat "$results/preview-win.txt"; exit 1; }
cat "$results/preview-win.txt"

echo
echo "#### 2. start-up (stand-in host up)"
build_on_free_port >/dev/null
bash bench/startup.sh "$build" "${BENCH_STARTUP_RUNS:-10}" 2>&1 | tee "$results/startup.txt"

echo
echo "#### 3. refresh scaling"
QT_QPA_PLATFORM=offscreen "$build/bench/tapdeck_refresh_bench" 2>&1 | tee "$results/refresh.txt"

echo
echo "#### 4. offline start"
build_on_free_port >/dev/null
bash bench/offline.sh "$build" "${BENCH_OFFLINE_RUNS:-3}" 2>&1 | tee "$results/offline.txt"

echo
echo "#### summary (load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
cat "$results"/action.txt "$results"/several.txt "$results"/preview.txt "$results"/live.txt \
  "$results"/macro.txt "$results"/preview-win.txt "$results"/startup.txt "$results"/refresh.txt "$results"/offline.txt |
  sed -n 's/^RESULT //p'
