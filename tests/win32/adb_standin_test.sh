#!/usr/bin/env bash
# The stand-in adb.exe under Wine: it hands its arguments byte for byte to a
# Linux program and relays that program's output, error and exit status; with
# the real Linux adb client it reports its version and lists a simulated
# device, also when the command interpreter sends its output into a file.
#   adb_standin_test.sh STANDIN_EXE
# Runs in the Wine environment of tools/lib/wine.sh (its server started).
set -euo pipefail

standin=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/checks.sh"
source "$here/../../tools/lib/ports.sh"
: "${WINELOADER:?run in the Wine environment of tools/lib/wine.sh}"
command -v adb >/dev/null || { echo "adb_standin: the Linux adb client is missing" >&2; exit 1; }

work=$(mktemp -d)
sim_pid=""
export ANDROID_ADB_SERVER_PORT
ANDROID_ADB_SERVER_PORT=$(free_port)
cleanup() {
  timeout 10 adb kill-server >/dev/null 2>&1 || true
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Runs the stand-in in folder $1 with the rest as its arguments; its output,
# error and status land in $work/out, $work/err and $status (files, never a
# pipe: Wine's services would hold a pipe open).
status=0
standin() {
  local folder=$1
  shift
  status=0
  (cd "$folder" && "$WINELOADER" "$standin" "$@" </dev/null >"$work/out" 2>"$work/err") || status=$?
}

# A Linux program in place of adb that records its arguments (NUL-ended) and
# working folder, writes to both streams and ends as told.
fake="$work/fake-adb"
cat >"$fake" <<'FAKE'
#!/bin/sh
printf '%s\0' "$@" >"$FAKE_RECORD"
pwd >"$FAKE_RECORD.pwd"
printf 'to standard output\n'
printf 'first\nlast error line\n' >&2
exit "${FAKE_EXIT:-0}"
FAKE
chmod +x "$fake"
mkdir -p "$work/folder with blank"

t_arguments_and_status() {
  local args=("it's" 'a "quoted" word' 'back\slash\' '$HOME' '`id`' '; exit 9' '&& |' '%PATH%'
    '한글 기기' '' '*' $'tab\there')
  TAPDECK_STANDIN_ADB=$fake FAKE_RECORD=$work/record FAKE_EXIT=3 \
    standin "$work/folder with blank" "${args[@]}"
  [ "$status" = 3 ] || { echo "status $status, not 3"; return 1; }
  printf '%s\0' "${args[@]}" >"$work/expected"
  cmp "$work/record" "$work/expected" || { od -c "$work/record" | head -20; return 1; }
  [ "$(cat "$work/record.pwd")" = "$work/folder with blank" ] || return 1
  [ "$(cat "$work/out")" = "to standard output" ] || return 1
  [ "$(tail -n 1 "$work/err")" = "last error line" ]
}

t_version() {
  standin "$work" version
  [ "$status" = 0 ] || return 1
  adb version >"$work/native"
  cmp "$work/out" "$work/native"
}

serial=""
start_device() {
  python3 "$here/../../tools/device_sim/adb_device_sim.py" --port 0 --port-file "$work/port" \
    --log "$work/requests.log" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  eventually 10 test -s "$work/port" || return 1
  serial="127.0.0.1:$(cat "$work/port")"
  timeout 30 adb start-server >/dev/null 2>&1
  timeout 30 adb connect "$serial" >/dev/null
  eventually 10 sh -c "timeout 10 adb devices | grep -qF '$serial	device'"
}

t_devices_and_tap() {
  standin "$work" devices
  [ "$status" = 0 ] && grep -qF "$serial"$'\tdevice' "$work/out" || return 1
  standin "$work" -s "$serial" shell input tap 100 200
  [ "$status" = 0 ] && grep -qE $'\topen\tshell(,[^:]*)?:input tap 100 200$' "$work/requests.log"
}

t_unknown_device_fails() {
  standin "$work" -s 127.0.0.1:1 shell true
  [ "$status" != 0 ] && grep -q "not found" "$work/err"
}

# As a user would list devices by hand: the command interpreter finds adb.exe
# in the current folder and sends its output into result.txt.
t_listing_through_the_interpreter() {
  mkdir -p "$work/listing"
  cp "$standin" "$work/listing/adb.exe"
  (cd "$work/listing" &&
    "$WINELOADER" cmd /c "adb.exe devices > result.txt" </dev/null >"$work/out" 2>"$work/err") ||
    return 1
  grep -qF "$serial"$'\tdevice' "$work/listing/result.txt"
}

check "arguments byte for byte, folder, streams and status relayed" t_arguments_and_status
check "version of the Linux client" t_version
if check "simulated device online" start_device; then
  check "devices lists it; a tap reaches it" t_devices_and_tap
  check "an unknown device fails with adb's message" t_unknown_device_fails
  check "listing through the command interpreter" t_listing_through_the_interpreter
fi
report_checks adb_standin
