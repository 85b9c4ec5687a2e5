# What the shell-driven session tests look at on the X display and on disk
# (sourced; it brings tools/lib/display.sh and checks.sh along): windows by
# title and kind, the clipboard, files and logs. Keys go to the window whose
# id a test keeps in $main.

source "$(dirname "${BASH_SOURCE[0]}")/../../tools/lib/display.sh"
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

step() { echo "-- $*"; }

# A session bus with accessibility on, as a desktop has it when a screen
# reader runs: the program started after this shows its controls there.
# Its files go in $work; bus_pid is the caller's to stop.
start_accessibility_bus() {
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid"
  bus_pid=$(cat "$work/bus.pid")
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
    >/dev/null
}

# Visible windows titled exactly $1, one id a line.
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
window_type() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/^[^=]*= _NET_WM_WINDOW_TYPE_\([A-Z]*\).*/\1/p'; }
# The program's main window is its one normal window; its message boxes and
# the About box are dialogs.
main_window() {
  local w
  for w in $(windows_named Tapdeck); do
    [ "$(window_type "$w")" = NORMAL ] && { echo "$w"; return 0; }
  done
  return 1
}
has_main_window() { main_window >/dev/null; }
no_main_window() { ! has_main_window; }
dialog_named() {
  local w
  for w in $(windows_named "$1"); do
    [ "$(window_type "$w")" = DIALOG ] && { echo "$w"; return 0; }
  done
  return 1
}
no_dialog_named() { ! dialog_named "$1" >/dev/null; }
# The visible window titled exactly $1, whatever characters the title holds
# (a serial's dots and a preview's brackets would be taken for a pattern).
window_titled() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
  done
  return 1
}
has_window_titled() { window_titled "$1" >/dev/null; }
no_window_titled() { ! has_window_titled "$1"; }
# A window manager runs when the root window names a check window that still
# exists: one that has ended leaves the root's property behind.
wm_running() {
  local id
  id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
    sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p') || true
  [ -n "$id" ] && xwininfo -id "$id" >/dev/null 2>&1
}
keys() { send_keys "$main" "$@"; }

clipboard() { xclip -o -selection clipboard 2>/dev/null; }
clipboard_is() { [ "$(clipboard)" = "$1" ]; }
log_has() { grep -qE "$2" "$1" 2>/dev/null; }
file_has() { [ -f "$1" ] && grep -qF "$2" "$1"; }
same_file() { [ -f "$1" ] && cmp -s "$1" "$2"; }
newer_than() { [ "$1" -nt "$2" ]; }

# Ends a process the test started and waits until it is gone (at most 5 s,
# then it is killed), so that the next test finds the port and the display
# free.
stop_process() {
  [ -n "$1" ] && kill "$1" 2>/dev/null || return 0
  wait_exit "$1" 5 || kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Starts three simulated instances in one process (each its own screen, in
# $work/served-PORT.png, and its own log, $work/device-PORT.log) and connects
# the adb server to each; sets instances_pid and the array instances (their
# serials, in port order). Their sizes are $1 (one by instance, in port
# order; 96x64,64x96,80x80 unless given), further arguments go to the
# simulator.
start_simulated_instances() { # [SIZES [SIMULATOR_OPTION...]]
  local sizes=${1:-96x64,64x96,80x80}
  shift || true
  # A later set must not be taken for started by the last set's port file.
  rm -f "$work/instances.port"
  python3 "$root/tools/device_sim/adb_device_sim.py" --instances 3 --port 0 \
    --port-file "$work/instances.port" --sizes "$sizes" "$@" \
    --log "$work/device-{port}.log" --dump-image "$work/served-{port}.png" >"$work/instances.out" 2>&1 &
  instances_pid=$!
  eventually 15 test -s "$work/instances.port" || { echo "instances did not start" >&2; return 1; }
  instances=()
  local p
  for p in $(cat "$work/instances.port"); do
    instances+=("127.0.0.1:$p")
    timeout 30 adb connect "127.0.0.1:$p" >/dev/null
    eventually 20 sh -c "timeout 10 adb devices | grep -qF '127.0.0.1:$p	device'" ||
      { echo "instance $p never came online" >&2; return 1; }
  done
}

# Starts the simulated device (its requests logged to $work/device.log, the
# screen it serves in $work/served.png, 64x40 unless a size is given) and connects the adb server to it;
# sets sim_pid and serial.
start_simulated_device() { # [WxH of its screen]
  python3 "$root/tools/device_sim/adb_device_sim.py" --port 0 --port-file "$work/sim.port" \
    ${1:+--size "$1"} --log "$work/device.log" --dump-image "$work/served.png" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  eventually 15 test -s "$work/sim.port" || { echo "device simulator did not start" >&2; return 1; }
  serial="127.0.0.1:$(cat "$work/sim.port")"
  timeout 30 adb start-server >/dev/null 2>&1
  timeout 30 adb connect "$serial" >/dev/null
  eventually 20 sh -c "timeout 10 adb devices | grep -qF '$serial	device'" ||
    { echo "simulated device never came online" >&2; return 1; }
}

# The one-device steps both sessions share, with the program's main window in
# $main, the focus on 목록 갱신 and start_simulated_device's device: Enter
# lists it (the listing kept in $work/first-listing.txt), the keyboard picks
# it and 복사 copies it, 클릭 taps it at typed X and Y, and 캡쳐 takes its
# screen in one stream, straight from adb's server: the program asks it
# itself once the server's version is the found adb's (after the first
# action, which runs "adb version"), and sends exec's command as it is where
# adb's client would quote its words. A check waits at most $1 seconds, a
# capture $2. The focus ends on 캡쳐.
one_device_steps() { # WAIT CAPTURE_WAIT
  step "목록 갱신 by Enter"
  keys Return
  check "result.txt lists the device" eventually "$1" file_has "$work/run/result.txt" "$serial"
  cp "$work/run/result.txt" "$work/first-listing.txt"
  check "result.txt is what adb devices prints" eval 'adb devices | cmp -s - "$work/run/result.txt"'

  step "pick the device with the keyboard, then 복사"
  keys Tab Tab Down # the list follows 목록 갱신 and 종료
  keys Tab space    # 복사
  check "the clipboard holds the serial" eventually 10 clipboard_is "$serial"

  step "클릭 at typed X/Y"
  keys Tab Tab Tab 1 0 0 Tab 2 0 0 # 클릭, 캡쳐, then X and Y
  keys shift+Tab shift+Tab shift+Tab space
  check "the device was tapped at 100 200" \
    eventually "$1" log_has "$work/device.log" $'\topen\tshell(,[^:]*)?:input tap 100 200$'

  step "캡쳐"
  keys Tab space
  check "screen.bmp is the device's screen" \
    eventually "$2" same_file "$work/run/screen.bmp" "$work/served.png"
  check "the screen came in one stream, asked of adb's server by the program itself" \
    log_has "$work/device.log" $'\topen\texec:screencap -p$'
  check "nothing was stored on the device" eval '! log_has "$work/device.log" /sdcard/'
}

# The several-instance steps both sessions share, with the program's main
# window in $main and start_simulated_instances' three instances: a refresh
# lists them (in adb's order, kept in the array listed), Shift selects all
# three and 복사 copies them a line each, one 클릭 taps all three, and one
# 캡쳐 writes a file for each and leaves screen.bmp alone. The focus ends on
# 캡쳐.
several_instances_steps() {
  keys Return
  check "the three are listed" eventually 30 file_has "$work/run/result.txt" "${instances[2]}"
  mapfile -t listed < <(grep -F "	device" "$work/run/result.txt" | cut -f1)
  keys Tab Tab Down Home shift+End # the first, then Shift to the last
  keys Tab space                   # 복사
  # A line each; Windows ends them with CR LF, which the X side of Wine's
  # clipboard may give as LF alone.
  check "the clipboard holds the three serials, a line each" \
    eventually 10 eval '[ "$(clipboard | tr -d "\r")" = "$(printf "%s\n%s\n%s" "${listed[@]}")" ]'

  step "several instances: one 클릭 taps all three"
  keys Tab Tab Tab 7 Tab 9 shift+Tab shift+Tab shift+Tab space
  local s
  for s in "${instances[@]}"; do
    check "$s was tapped at 7 9" \
      eventually 30 log_has "$work/device-${s#*:}.log" $'\topen\tshell(,[^:]*)?:input tap 7 9$'
  done

  step "several instances: one 캡쳐 writes a file for each"
  keys Tab space
  for s in "${instances[@]}"; do
    check "screen_${s/:/_}.bmp is $s's screen" \
      eventually 60 same_file "$work/run/screen_${s/:/_}.bmp" "$work/served-${s#*:}.png"
  done
  check "screen.bmp was left alone" same_file "$work/run/screen.bmp" "$work/served.png"
  check "the preview shows the first instance's screen" \
    eventually 10 has_window_titled "Tapdeck - 화면 (${listed[0]})"
  check "no box came up" no_dialog_named Tapdeck
}

# After several_instances_steps, with the focus on 복사: the second instance
# goes (adb disconnects it) and the list follows adb's server without a
# refresh, while result.txt keeps the last refresh. The focus ends on 복사.
list_follows_server_steps() {
  local gone=${instances[1]} kept
  cp "$work/run/result.txt" "$work/listing-before-disconnect.txt"
  kept=$(printf '%s\n' "${listed[@]}" | grep -vxF "$gone" | sort)
  timeout 30 adb disconnect "$gone" >/dev/null
  # Select the whole list and copy it until the copy no longer holds it.
  check "the list lost $gone without 목록 갱신" eventually 30 eval \
    'keys shift+Tab Home shift+End Tab space; sleep 0.5; [ "$(clipboard | tr -d "\r" | sort)" = "$kept" ]'
  check "result.txt still holds the last refresh" \
    same_file "$work/run/result.txt" "$work/listing-before-disconnect.txt"
  check "no box came up" no_dialog_named Tapdeck
}

# Ends a Windows test script ($1, its name) run outside the Wine environment
# of tools/lib/wine.sh.
require_wine_environment() {
  [ -n "${WINEPREFIX:-}" ] && return 0
  echo "$1: run it in the Wine environment of tools/lib/wine.sh" >&2
  exit 2
}

# Prints the port of the build's web host address $2, for script $1: it must
# be loopback with a port (else status 2) and free within 10 s, since the
# test before may have stopped its host on it a moment ago (else status 1).
free_web_host_port() {
  local port
  port=$(sed -n 's#^http://\(127\.0\.0\.1\|localhost\):\([0-9][0-9]*\)$#\2#p' <<<"$2")
  if [ -z "$port" ]; then
    echo "$1: the build's web host $2 is not a loopback address with a port" >&2
    return 2
  fi
  if ! eventually 10 eval "! port_listening $port"; then
    echo "$1: port $port, the build's web host port, is taken" >&2
    return 1
  fi
  echo "$port"
}
