#!/usr/bin/env bash
# One whole session as a user has it: the real binary in a real X window,
# with the stand-in web host, a simulated device behind the real adb client,
# driven only by keyboard and mouse and judged only from outside (window
# titles and types, the X clipboard, the device's request log, the files in
# the working folder). Then one start with the web host down.
# Usage: user_session.sh TAPDECK_BINARY WEB_HOST_PORT
set -euo pipefail
binary=$1
port=$2
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tests/support/session.sh"

work=$(mktemp -d)
artifacts="${TAPDECK_E2E_ARTIFACTS:-$work/artifacts}"
mkdir -p "$artifacts"
host_pid= sim_pid= app_pid= instances_pid= slow_pid=
export ANDROID_ADB_SERVER_PORT
ANDROID_ADB_SERVER_PORT=$(free_port)
# A home of its own, to see what the program leaves behind there.
export HOME="$work/home" XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_CACHE_HOME=
mkdir -p "$HOME"

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  timeout 10 adb kill-server >/dev/null 2>&1 || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$instances_pid" ] && kill "$instances_pid" 2>/dev/null || true
  [ -n "$slow_pid" ] && kill "$slow_pid" 2>/dev/null || true
  stop_process "$host_pid"
  stop_xvfb || true
  rm -rf "$work"
}
trap cleanup EXIT

on_failure() { [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/failure-$failed.png" 2>/dev/null || true; }

start_host() {
  local status=0
  start_web_host "$port" "$work/host.log" "$work/host.out" || status=$?
  host_pid=$WEB_HOST_PID
  return "$status"
}

# The About box that the keys before opened: key $1 closes it, a picture of
# it is kept as $3 when given; $2 is the failure when it did not open.
about_closes_on() { # KEY NO_BOX [PICTURE]
  local about
  if about=$(eventually 10 dialog_named "Tapdeck 정보" && dialog_named "Tapdeck 정보"); then
    ok
    [ -z "${3:-}" ] || import -window "$about" "$artifacts/$3" 2>/dev/null || true
    send_keys "$about" "$1"
    check "the About box closes on $1" eventually 10 no_dialog_named "Tapdeck 정보"
  else
    bad "$2"
  fi
}

start_app() {
  (cd "$work/run" && exec "$binary") >"$work/app.log" 2>&1 &
  app_pid=$!
}

# --- Set-up: display, web host, device, working folder.
start_xvfb
mkdir -p "$work/run"
ln -s "$(command -v adb)" "$work/run/adb.exe"
start_host || { echo "web host did not start on port $port" >&2; exit 1; }
start_simulated_device 240x400 || exit 1
xclip -selection clipboard </dev/null 2>/dev/null || true # start from an empty clipboard

# --- A whole session.
step "start: the window comes up with no warning"
start_app
if ! main=$(eventually 60 main_window && main_window); then
  bad "no main window"
  cat "$work/app.log" >&2
  report_checks user_session
  exit 1
fi
ok
check "no warning at start" no_dialog_named Tapdeck
check "the banner pages were asked for" eventually 20 log_has "$work/host.log" 'banner_select_ar2'
import -window "$main" "$artifacts/1-start.png" 2>/dev/null || true

one_device_steps 20 30

step "the capture's preview: a click puts its pixel into X and Y, a double click taps there"
# The device's 240x400 screen shows at its own size, so a point of the
# window is a pixel of the screen.
if preview=$(eventually 10 has_window_titled "Tapdeck - 화면" && window_titled "Tapdeck - 화면"); then
  ok
  import -window "$preview" "$artifacts/2-preview.png" 2>/dev/null || true
  xdotool mousemove --window "$preview" 150 330 click 1
  keys shift+Tab space # 클릭 with what the click put into X and Y
  check "the device was tapped at the pixel clicked" \
    eventually 20 log_has "$work/device.log" $'\topen\tshell(,[^:]*)?:input tap 150 330$'
  xdotool mousemove --window "$preview" 13 27 click --repeat 2 --delay 80 1
  check "a double click tapped there" \
    eventually 20 log_has "$work/device.log" $'\topen\tshell(,[^:]*)?:input tap 13 27$'
  # Esc in the main window, whose keys the preview leaves alone.
  keys Escape
  check "Esc closes the preview" eventually 10 no_window_titled "Tapdeck - 화면"
  check "and the program goes on" eval 'sleep 1; kill -0 "$app_pid" && has_main_window'
  keys Tab # back to 캡쳐
else
  bad "no preview after the capture"
fi

step "refresh again (Enter in the X field)"
sleep 1 # result.txt's new time must differ from the first listing's
keys Tab Return
check "the list was refreshed" eventually 20 newer_than "$work/run/result.txt" "$work/first-listing.txt"

step "클릭 with nothing selected"
taps_before=$(grep -c 'input tap' "$work/device.log" || true)
keys shift+Tab shift+Tab space
if box=$(eventually 10 dialog_named Tapdeck && dialog_named Tapdeck); then
  ok
  import -window "$box" "$artifacts/2-nothing-selected.png" 2>/dev/null || true
  send_keys "$box" Return
  check "the box closes" eventually 10 no_dialog_named Tapdeck
else
  bad "no box for a tap with nothing selected"
fi
check "nothing was tapped" test "$(grep -c 'input tap' "$work/device.log" || true)" = "$taps_before"

step "About box from Alt+Space, then from a right-click"
keys alt+space
sleep 0.5
keys a
about_closes_on Return "Alt+Space, A did not open the About box" 3-about.png
# A spot of the white face between the list and the panes.
xdotool mousemove --window "$main" 235 60 click 3
sleep 0.5
keys a
about_closes_on Escape "a right-click menu did not open the About box"
xdotool mousemove --window "$main" 235 60 click 3
sleep 0.5
keys Up Return # 화면 보기, the menu's last item
check "화면 보기 opens the preview on screen.bmp" eventually 10 has_window_titled "Tapdeck - 화면"
if preview=$(window_titled "Tapdeck - 화면"); then
  send_keys "$preview" Escape
  check "and Esc closes it" eventually 10 no_window_titled "Tapdeck - 화면"
fi

step "Esc ends the program, also with the focus in a banner pane"
# Inside the upper pane.
xdotool mousemove --window "$main" 400 120 click 1
sleep 0.5
keys Escape
if wait_exit "$app_pid" 15; then
  ok
  wait "$app_pid" 2>/dev/null && ok || bad "the program did not end with status 0"
else
  bad "the process did not end"
fi
app_pid=

# --- Three instances at once: selected with Shift, each tapped, captured
# into a file of its own, and copied a line each.
step "several instances: refresh, select all three with Shift"
timeout 10 adb disconnect "$serial" >/dev/null 2>&1 || true
start_simulated_instances || exit 1
start_app
if main=$(eventually 60 main_window && main_window); then
  ok
  several_instances_steps

  step "several instances: Ctrl leaves the second out"
  # From 캡쳐 back to the list; Home picks the first alone, Ctrl moves past
  # the second and Ctrl+Space adds the third.
  keys shift+Tab shift+Tab shift+Tab Home ctrl+Down ctrl+Down ctrl+space
  keys Tab space # 복사
  check "the clipboard holds the first and the third" \
    eventually 10 clipboard_is "$(printf '%s\n%s' "${listed[0]}" "${listed[2]}")"

  step "several instances: the list follows adb's server"
  list_follows_server_steps

  step "several instances: Esc closes the capture's preview first, a second Esc ends the program"
  keys Escape
  check "the first Esc closes the preview" \
    eventually 10 no_window_titled "Tapdeck - 화면 (${listed[0]})"
  check "and the program goes on" eval 'sleep 1; kill -0 "$app_pid" && has_main_window'
  keys Escape
  check "the second Esc ends the program" wait_exit "$app_pid" 15
else
  bad "no main window for the several-instance session"
fi
app_pid=

# --- A slow device: a double click on the preview while 캡쳐 waits for the
# device reaches the program at once, which refuses it; nothing is tapped
# once the capture is over.
step "slow device: a double click on the preview during a capture taps nothing"
timeout 10 adb disconnect >/dev/null 2>&1 || true
python3 "$root/tools/device_sim/adb_device_sim.py" --port 0 --port-file "$work/slow.port" \
  --size 240x400 --delay-ms 3000 --log "$work/slow.log" >"$work/slow.out" 2>&1 &
slow_pid=$!
if eventually 15 test -s "$work/slow.port"; then
  slow="127.0.0.1:$(cat "$work/slow.port")"
  timeout 30 adb connect "$slow" >/dev/null
  eventually 20 sh -c "timeout 10 adb devices | grep -qF '$slow	device'" ||
    bad "the slow device never came online"
  start_app
  if main=$(eventually 60 main_window && main_window); then
    ok
    keys Return
    check "the slow device is listed" eventually 20 file_has "$work/run/result.txt" "$slow"
    keys Tab Tab Down Tab Tab Tab space # the device, then 캡쳐
    if preview=$(eventually 20 has_window_titled "Tapdeck - 화면" && window_titled "Tapdeck - 화면"); then
      ok
      keys space # 캡쳐 again, three seconds long
      check "the second capture is under way" \
        eventually 10 eval '[ "$(grep -c screencap "$work/slow.log")" -ge 2 ]'
      xdotool mousemove --window "$preview" 13 27 click --repeat 2 --delay 80 1
      # The capture ends three seconds after it began; a held double click
      # would tap right after.
      sleep 5
      check "nothing was tapped" eval '! grep -q "input tap" "$work/slow.log"'
    else
      bad "no preview after the slow capture"
    fi
    keys Escape Escape
    check "the process ended" wait_exit "$app_pid" 15
  else
    bad "no main window for the slow device"
  fi
  app_pid=
else
  bad "the slow device did not start"
fi
stop_process "$slow_pid"
slow_pid=

# --- The web host stopped: the warning comes before the window.
step "start with the web host down"
stop_process "$host_pid"
host_pid=
start_app
if warning=$(eventually 60 dialog_named Tapdeck && dialog_named Tapdeck); then
  ok
  check "no main window behind the warning" eval '! main_window >/dev/null'
  import -window "$warning" "$artifacts/4-out-of-date.png" 2>/dev/null || true
  send_keys "$warning" Return
  if main=$(eventually 30 main_window && main_window); then
    ok
    keys Escape
    check "the process ended" wait_exit "$app_pid" 15
  else
    bad "no main window after the warning"
  fi
else
  bad "no warning with the web host down"
fi
app_pid=

step "nothing was stored under the program's settings key"
check "no settings written" test -z "$(find "$HOME" -path '*로컬 응용 프로그램*' -o -path '*Tapdeck*' -name '*.conf' 2>/dev/null)"

report_checks user_session
