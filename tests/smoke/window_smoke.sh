#!/usr/bin/env bash
# The real binary in a real X display: its window appears under its title,
# Esc ends the process, and message boxes are captioned with the name the
# executable was started under.
# Usage: window_smoke.sh TAPDECK_BINARY WEB_HOST_PORT
set -euo pipefail
binary=$1
port=$2
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tools/lib/display.sh"
source "$root/tests/support/checks.sh"

work=$(mktemp -d)
host_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  stop_xvfb || true
  rm -rf "$work"
}
trap cleanup EXIT

start_host() { # start_host VERSION_ANSWER
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null || true
  local status=0
  start_web_host "$port" "$work/host.log" /dev/null --version "$1" || status=$?
  host_pid=$WEB_HOST_PID
  [ "$status" = 0 ] || { echo "web host did not start on port $port" >&2; return 1; }
}

start_xvfb
ln -s "$(command -v adb)" "$work/adb.exe"
cp "$binary" "$work/Other"

# Current version: no box, the main window comes up and Esc ends the run.
start_host "1.0.0"
(cd "$work" && exec "$binary") >"$work/run1.log" 2>&1 &
app_pid=$!
if wid=$(wait_window Tapdeck 60); then
  ok
  width=$(xdotool getwindowgeometry "$wid" | awk '/Geometry/ {split($2, g, "x"); print g[1]}')
  check "main window has the dialog's width" test "${width:-0}" -gt 400
  send_keys "$wid" Escape
  check "Esc ends the process" wait_exit "$app_pid" 15
else
  bad "no window titled Tapdeck"
fi
app_pid=

# Out of date, started as "Other": the warning box carries that name and
# comes before the main window.
start_host "0.0.1"
(cd "$work" && exec ./Other) >"$work/run2.log" 2>&1 &
app_pid=$!
if box=$(wait_window Other 60); then
  ok
  check "main window waits for the warning" \
    test -z "$(xdotool search --onlyvisible --name '^Tapdeck$' 2>/dev/null || true)"
  send_keys "$box" Return
  if wid=$(wait_window Tapdeck 30); then
    send_keys "$wid" alt+F4
    check "Alt+F4 ends the renamed copy" wait_exit "$app_pid" 15
  else
    bad "no main window after the warning"
  fi
else
  bad "no box captioned Other"
  cat "$work/run2.log" >&2
fi
app_pid=

report_checks window_smoke
