#!/usr/bin/env bash
# Start-up with the web host unreachable, in two ways on the build's web host
# port: a host that accepts the connection and never answers
# (blackhole_host.py), and a closed port. The version check then fails, so
# the out-of-date warning comes before the main window. Measured from exec:
# the warning being mapped (the first window the user sees) and, after Enter
# on it, the main window being mapped.
# Usage: offline.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/lib/display.sh"
source "$root/bench/lib/windows.sh"
timer="$build/bench/tapdeck_window_timer"
target_ms=10000

port=$(unused_build_port offline "$build") || exit 1

work=$(mktemp -d)
hole_pid= timer_pid=
cleanup() {
  [ -n "$timer_pid" ] && kill "$timer_pid" 2>/dev/null || true
  [ -n "$hole_pid" ] && kill "$hole_pid" 2>/dev/null || true
  stop_xvfb || true
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb
ln -s "$(command -v adb)" "$work/adb.exe"
# Under this name the warning is captioned apart from the main window.
ln -s "$build/Tapdeck" "$work/TapdeckOffline"

# measure MODE: one run; appends "MODE BOX_MS MAIN_MS" to samples.
measure() {
  local mode=$1 line box_ms box main_ms main
  rm -f "$work/timer.out"
  (cd "$work" && exec "$timer" 60 TapdeckOffline,Tapdeck -- ./TapdeckOffline) \
    >"$work/timer.out" 2>"$work/$mode.stderr" &
  timer_pid=$!
  if ! line=$(wait_line "$work/timer.out" '^(mapped TapdeckOffline |missing|exit|killed)' 90) ||
    [[ $line != mapped* ]]; then
    echo "offline: no warning box ($mode): ${line:-nothing}" >&2
    tail -n 20 "$work/$mode.stderr" >&2
    return 1
  fi
  read -r _ _ box_ms box _ <<<"$line"
  send_keys "$box" Return
  if ! line=$(wait_line "$work/timer.out" '^(mapped Tapdeck |missing|exit|killed)' 90) ||
    [[ $line != mapped* ]]; then
    echo "offline: no main window after the warning ($mode): ${line:-nothing}" >&2
    return 1
  fi
  read -r _ _ main_ms main _ <<<"$line"
  send_keys "$main" Escape
  wait "$timer_pid" || true
  timer_pid=
  if ! grep -qx 'exit 0' "$work/timer.out"; then
    echo "offline: Tapdeck did not end by itself after Esc ($mode)" >&2
    return 1
  fi
  echo "$mode $box_ms $main_ms" >>"$work/samples"
  printf '  %-9s warning after %8.1f ms, main window after %8.1f ms\n' "$mode" "$box_ms" "$main_ms"
}

echo "offline: $runs runs against a host that never answers"
python3 "$root/bench/blackhole_host.py" --port "$port" --count-file "$work/taken" &
hole_pid=$!
wait_port "$port" 10 || { echo "offline: the blackhole did not start" >&2; exit 1; }
before=$(cat "$work/taken")
for _ in $(seq 1 "$runs"); do
  measure blackhole
done
taken=$(($(cat "$work/taken") - before))
kill "$hole_pid"
wait "$hole_pid" || true
hole_pid=
if [ "$taken" -lt "$runs" ]; then
  echo "offline: the blackhole took $taken connections in $runs runs: not reached" >&2
  exit 1
fi

echo "offline: $runs runs against a closed port"
if port_listening "$port"; then
  echo "offline: port $port is no longer closed" >&2
  exit 1
fi
for _ in $(seq 1 "$runs"); do
  measure closed
done

field() { # field MODE COLUMN
  awk -v m="$1" -v f="$2" '$1 == m {print $f}' "$work/samples"
}
echo
echo "== offline start: time from exec to the first window (the warning) and to the main window after Enter (medians of $runs runs) =="
for mode in blackhole closed; do
  box_ms=$(median $(field "$mode" 2))
  main_ms=$(median $(field "$mode" 3))
  case $mode in
  blackhole) what="host accepts, never answers" ;;
  closed) what="port closed" ;;
  esac
  echo "RESULT offline start ($what): warning after $box_ms ms $(verdict "$box_ms" "$target_ms"), main window after Enter $main_ms ms $(verdict "$main_ms" "$target_ms") (target <= $target_ms ms)"
done
