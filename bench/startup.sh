#!/usr/bin/env bash
# Start-up with the stand-in web host up: Tapdeck against a minimal Qt dialog
# with two web views on the same banner pages (tapdeck_minimal_dialog), the
# two taking turns under one Xvfb. For each run: the time from exec to the
# window being mapped (X map events, tapdeck_window_timer) and the peak RSS
# of the main process (/usr/bin/time -v). Both are closed alike: once the
# host has served both banner pages of that run and a fixed settling time has
# passed, Esc goes to the window.
# Usage: startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/lib/display.sh"
source "$root/bench/lib/windows.sh"
settle=${BENCH_SETTLE_SECONDS:-2}
timer="$build/bench/tapdeck_window_timer"
target=1.2

port=$(unused_build_port startup "$build") || exit 1

work=$(mktemp -d)
host_pid= timer_pid=
cleanup() {
  [ -n "$timer_pid" ] && kill "$timer_pid" 2>/dev/null || true
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  stop_xvfb || true
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb
host_started=0
start_web_host "$port" "$work/host.log" /dev/null || host_started=$?
host_pid=$WEB_HOST_PID
[ "$host_started" = 0 ] || { echo "startup: the stand-in host did not start" >&2; exit 1; }
ln -s "$(command -v adb)" "$work/adb.exe"

requests() { # requests PATH_PART: how many the host has logged
  local n
  n=$(grep -c "\"path\": \"/$1" "$work/host.log" 2>/dev/null) || true
  echo "${n:-0}"
}

# measure NAME TITLE PROGRAM: one run; appends "NAME MS RSS_KB HWM_KB" to samples.
measure() {
  local name=$1 title=$2 program=$3 banners versions line ms wid size time_pid main_pid hwm rss
  banners=$(requests banner_select_ar)
  versions=$(requests version_tapdeck)
  rm -f "$work/time.txt" "$work/timer.out"
  (cd "$work" && exec "$timer" 60 "$title" -- /usr/bin/time -v -o "$work/time.txt" "$program") \
    >"$work/timer.out" 2>"$work/$name.stderr" &
  timer_pid=$!
  if ! line=$(wait_line "$work/timer.out" '^(mapped|missing|exit|killed)' 90) ||
    [[ $line != mapped* ]]; then
    echo "startup: no window titled $title from $name (${line:-nothing})" >&2
    tail -n 20 "$work/$name.stderr" >&2
    return 1
  fi
  read -r _ _ ms wid size <<<"$line"
  if [ "${size%%x*}" -lt 400 ]; then
    echo "startup: $name's first window is ${size}, not the dialog (a message box?)" >&2
    return 1
  fi
  wait_count "requests banner_select_ar" $((banners + 2)) 30 ||
    echo "startup: warning: $name did not fetch both banner pages within 30 s" >&2
  sleep "$settle"
  time_pid=$(sed -n 's/^pid //p' "$work/timer.out")
  main_pid=$(pgrep -P "$time_pid" | head -n1)
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$main_pid/status")
  send_keys "$wid" Escape
  wait "$timer_pid" || true
  timer_pid=
  if ! grep -qx 'exit 0' "$work/timer.out"; then
    echo "startup: $name did not end by itself after Esc: $(tail -n1 "$work/timer.out")" >&2
    return 1
  fi
  rss=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt")
  if [ "$name" = tapdeck ] && [ "$(requests version_tapdeck)" -le "$versions" ]; then
    echo "startup: Tapdeck did not ask the stand-in host for its version" >&2
    return 1
  fi
  echo "$name $ms $rss $hwm" >>"$work/samples"
  printf '  %-8s window after %8.1f ms, peak RSS %7d kB (VmHWM %7d kB)\n' "$name" "$ms" "$rss" "$hwm"
}

tapdeck() { measure tapdeck Tapdeck "$build/Tapdeck"; }
minimal() { measure minimal TapdeckMinimal "$build/bench/tapdeck_minimal_dialog"; }

echo "startup: warming up (not counted)"
tapdeck
minimal
rm -f "$work/samples"
echo "startup: $runs runs of each, taking turns"
for i in $(seq 1 "$runs"); do
  if [ $((i % 2)) -eq 1 ]; then
    tapdeck
    minimal
  else
    minimal
    tapdeck
  fi
done

field() { # field NAME COLUMN
  awk -v n="$1" -v f="$2" '$1 == n {print $f}' "$work/samples"
}
t_ms=$(median $(field tapdeck 2))
m_ms=$(median $(field minimal 2))
t_rss=$(median $(field tapdeck 3))
m_rss=$(median $(field minimal 3))
t_hwm=$(median $(field tapdeck 4))
m_hwm=$(median $(field minimal 4))
time_ratio=$(ratio "$t_ms" "$m_ms")
rss_ratio=$(ratio "$t_rss" "$m_rss")
echo
echo "== start-up: Tapdeck / minimal dialog with two web views (stand-in host up; medians of $runs runs each) =="
echo "time to window mapped: Tapdeck $t_ms ms, minimal $m_ms ms"
echo "peak RSS, /usr/bin/time -v: Tapdeck $t_rss kB, minimal $m_rss kB"
echo "VmHWM of the main process at close: Tapdeck $t_hwm kB, minimal $m_hwm kB (ratio $(ratio "$t_hwm" "$m_hwm"))"
echo "RESULT start-up time to window ratio $time_ratio ($t_ms ms / $m_ms ms; target <= $target) $(verdict "$time_ratio" "$target")"
echo "RESULT start-up peak RSS ratio $rss_ratio ($t_rss kB / $m_rss kB; target <= $target) $(verdict "$rss_ratio" "$target")"
