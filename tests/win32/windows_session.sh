#!/usr/bin/env bash
# Tapdeck.exe under Wine as a user has it: a copy in a working folder with the
# stand-in adb.exe beside it, the stand-in web host, a simulated device behind
# the real Linux adb client, a window manager (openbox, without its own
# Alt+Space binding, which belongs to the program's window menu). Driven only
# by keys through xdotool and judged from outside: X window titles and types,
# the X clipboard (Wine hands the Windows clipboard to it), the device's and
# the web host's request logs, the files in the working folder, Wine's
# registry. The capture's preview is driven by the mouse: a device of a known
# size shows at scale 1, so a point of the preview's X window is that pixel of
# the image. Then two starts whose version check fails: an outdated reply and
# a dead host.
#
# What the message boxes say is read from Wine's own trace of each box it
# shows (its "msgbox" channel), since Wine draws the text into the window
# and no accessibility interface reaches X. What the web panes draw cannot be
# checked here: Wine's HTML engine is not in Debian, so the panes stay blank;
# that they ask for their pages is checked.
#
# Usage: windows_session.sh WINE TAPDECK_EXE ADB_STANDIN_EXE WEB_HOST
#   WEB_HOST is the build's web host address (http://127.0.0.1:PORT); the
#   stand-in host takes its port. Screenshots land in $TAPDECK_E2E_ARTIFACTS
#   when that is set.
# Runs in the Wine environment of tools/lib/wine.sh and on the X display that
# Wine was started with (tools/test.sh gives both), since Wine's desktop
# process, which bridges the clipboard, keeps the display it first opened.
# Without a display (Wine started without one too) it starts its own Xvfb.
set -euo pipefail
wine=$1
exe=$(realpath "$2")
standin=$(realpath "$3")
web_host=${4%/}
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tests/support/session.sh"

require_wine_environment windows_session.sh
port=$(free_web_host_port windows_session.sh "$web_host") || exit $?
command -v adb >/dev/null || { echo "windows_session.sh: the Linux adb client is missing" >&2; exit 1; }

work=$(mktemp -d)
artifacts="${TAPDECK_E2E_ARTIFACTS:-$work/artifacts}"
mkdir -p "$artifacts"
host_pid= sim_pid= app_pid= wm_pid= own_display= instances_pid= sized_pid=
export ANDROID_ADB_SERVER_PORT
ANDROID_ADB_SERVER_PORT=$(free_port)

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  timeout 10 adb kill-server >/dev/null 2>&1 || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$instances_pid" ] && kill "$instances_pid" 2>/dev/null || true
  [ -n "$sized_pid" ] && kill "$sized_pid" 2>/dev/null || true
  stop_process "$host_pid"
  stop_process "$wm_pid"
  [ -n "$own_display" ] && stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

on_failure() { import -window root "$artifacts/windows-failure-$failed.png" 2>/dev/null || true; }

# Wine shows a popup menu as an unmanaged window of the program's class.
menu_open() {
  local w
  for w in $(xdotool search --onlyvisible --class '^tapdeck\.exe$' 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}
taps() { grep -c 'input tap' "$work/device.log" || true; }
# The capture's preview: a window of its own, titled after the program.
preview_title="Tapdeck - 화면"
preview_window() { windows_named "$preview_title" | head -n 1 | grep .; }
has_preview() { preview_window >/dev/null; }
no_preview() { ! has_preview; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# The texts of the message boxes Wine showed for the program, the last one
# first line by line; Wine's trace writes each as L"..." with \n, \", \\ and
# \XXXX (UTF-16 in hex) escapes.
last_box_text() {
  python3 - "$work/app.log" <<'PY'
import re, sys
texts = []
with open(sys.argv[1], encoding="utf-8", errors="replace") as log:
    for line in log:
        # Wine cuts a long text short and marks it with "..." after the quote.
        found = re.search(r'trace:msgbox:MSGBOX_OnInit L"(.*)"(?:\.\.\.)?\s*$', line)
        if not found:
            continue
        escaped, text, i = found.group(1), [], 0
        while i < len(escaped):
            if escaped[i] == "\\" and i + 1 < len(escaped):
                code = escaped[i + 1:i + 5]
                if escaped[i + 1] in 'nrt':
                    text.append({"n": "\n", "r": "\r", "t": "\t"}[escaped[i + 1]])
                    i += 2
                elif escaped[i + 1] in '\\"':
                    text.append(escaped[i + 1])
                    i += 2
                elif re.fullmatch(r"[0-9a-fA-F]{4}", code):
                    text.append(chr(int(code, 16)))
                    i += 5
                else:
                    text.append("\\")
                    i += 1
            else:
                text.append(escaped[i])
                i += 1
        texts.append("".join(text))
if texts:
    print(texts[-1])
PY
}
box_says() { [ "$(last_box_text)" = "$1" ]; }
# The program's box that a key brought up: it must say $2 (the check is
# named $1), a picture of it is kept as $4 when given, and Enter closes it;
# $3 is the failure when no box comes.
box_closes_on_enter() { # WHAT TEXT NO_BOX [PICTURE]
  local box
  if box=$(eventually 15 dialog_named Tapdeck && dialog_named Tapdeck); then
    ok
    check "$1" eventually 5 box_says "$2"
    [ -z "${4:-}" ] || import -window "$box" "$artifacts/$4" 2>/dev/null || true
    send_keys "$box" Return
    check "the box closes on Enter" eventually 10 no_dialog_named Tapdeck
  else
    bad "$3"
  fi
}

# The requests the web host logged, one "TIME METHOD PATH" line each.
requests() {
  python3 -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    print("%.6f" % r["time"], r["method"], r["path"])
' "$work/host.log" 2>/dev/null || true
}
both_banners_asked() { [ "$(requests | grep -c ' GET /banner_select_ar[12]\.php$')" -ge 2 ]; }
no_banner_asked() { ! requests | grep -q ' /banner_select_ar'; }
# Both banner pages were asked for, each after the time $1.
banners_asked_after() {
  requests | awk -v after="$1" '
    $3 ~ /^\/banner_select_ar[12]\.php$/ { if ($1 > after) seen[$3] = 1; else early = 1 }
    END { exit (early || length(seen) < 2) }'
}

start_host() { # start_host [web_host.py options]
  : >"$work/host.log"
  local status=0
  start_web_host "$port" "$work/host.log" "$work/host.out" "$@" || status=$?
  host_pid=$WEB_HOST_PID
  return "$status"
}
stop_host() {
  stop_process "$host_pid"
  host_pid=
}

# Wine traces each message box's text into the program's log; nothing else.
start_app() {
  : >"$work/app.log"
  (cd "$work/run" && WINEDEBUG=-all,trace+msgbox exec "$wine" Tapdeck.exe) \
    </dev/null >"$work/app.log" 2>&1 &
  app_pid=$!
}
# With the preview open, Esc in the main window closes it (its title $1,
# the single capture's by default) and the program runs on.
esc_closes_preview() {
  local title=${1:-$preview_title}
  keys Escape
  check "Esc closes the preview first" eventually 10 no_window_titled "$title"
  check "and the program runs on" eval 'kill -0 "$app_pid" 2>/dev/null && has_main_window'
}
# X windows $1 and $2 do not overlap.
window_box() {
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
apart() {
  local ax ay aw ah bx by bw bh
  read -r ax ay aw ah <<<"$(window_box "$1")"
  read -r bx by bw bh <<<"$(window_box "$2")"
  [ -n "$ah" ] && [ -n "$bh" ] &&
    { [ $((ax + aw)) -le "$bx" ] || [ $((bx + bw)) -le "$ax" ] ||
      [ $((ay + ah)) -le "$by" ] || [ $((by + bh)) -le "$ay" ]; }
}
# Opens the preview from the window menu: its last item, 화면 보기.
window_menu_preview() {
  keys alt+space
  if eventually 10 menu_open; then
    ok
    xdotool key --delay 100 End Return
  else
    bad "Alt+Space did not open the window menu"
  fi
}
# Esc in the main window ends the program, with status 0.
end_app() {
  keys Escape
  if wait_exit "$app_pid" 20; then
    ok
    local status=0
    wait "$app_pid" 2>/dev/null || status=$?
    check "the program ended with status 0 (not $status)" test "$status" = 0
  else
    bad "the program did not end on Esc"
  fi
  app_pid=
}

# What the version warning says, with the maker's page that the build names.
outdated_text=$'최신버전이 아닙니다.\n'"$web_host/를 확인하세요."
# And when no answer came.
unchecked_text=$'최신 버전인지 확인하지 못했습니다.\n'"$web_host/를 확인하세요."

# --- Set-up: display, window manager, web host, device, working folder.
start_xvfb_unless_given
if wm_running; then
  echo "windows_session.sh: display $DISPLAY already has a window manager; the session brings its own" >&2
  exit 2
fi
sed '/<keybind key="A-space">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$work/rc.xml"
wm_up_or_gone() { wm_running || ! kill -0 "$wm_pid" 2>/dev/null; }
# Now and then openbox fails to open a display that serves every other
# client (seen on a machine shared with other X servers); it gets a few tries.
for _ in 1 2 3; do
  openbox --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  eventually 30 wm_up_or_gone || true
  wm_running && break
  stop_process "$wm_pid"
  wm_pid=
  sleep 1
done
if ! wm_running; then
  echo "the window manager did not start:" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

mkdir -p "$work/run"
cp "$exe" "$work/run/Tapdeck.exe"
cp "$standin" "$work/run/adb.exe"
start_host || { echo "web host did not start on port $port" >&2; exit 1; }
start_simulated_device || exit 1
xclip -selection clipboard </dev/null >/dev/null 2>&1 || true # start from an empty clipboard

# --- A whole session.
step "start: the window comes up with no warning"
start_app
# A fresh Wine prefix makes the first start slow.
if ! main=$(eventually 120 main_window && main_window); then
  bad "no main window titled Tapdeck"
  cat "$work/app.log" >&2
  report_checks windows_session
  exit 1
fi
ok
check "no warning at start" no_dialog_named Tapdeck
import -window "$main" "$artifacts/windows-1-start.png" 2>/dev/null || true
check "both banner pages were asked for" eventually 60 both_banners_asked

# The stand-in adb.exe lists, taps and captures; the X clipboard gets the serial.
one_device_steps 30 60
check "no partial image left behind" test ! -e "$work/run/screen.bmp.part"
check "the preview opened" eventually 15 has_preview

step "refresh again (Enter in the X field)"
sleep 1 # result.txt's new time must differ from the first listing's
keys Tab Return
check "the list was refreshed" eventually 30 newer_than "$work/run/result.txt" "$work/first-listing.txt"

step "클릭 with nothing selected"
taps_before=$(taps)
keys shift+Tab shift+Tab space
box_closes_on_enter "the box says nothing is selected" "선택된 항목이 없습니다." \
  "no box for a tap with nothing selected" windows-2-nothing-selected.png
check "nothing was tapped" test "$(taps)" = "$taps_before"

step "About box from Alt+Space"
# Wine adds its own "Wine 정보(&A)" item to every window menu, before the
# program's "Tapdeck 정보(&A)...", and carries out the first item with a
# pressed access key at once; the program's item, appended before the last
# ("화면 보기"), is reached with End and Up instead.
keys alt+space
if eventually 10 menu_open; then
  ok
  import -window root "$artifacts/windows-3-window-menu.png" 2>/dev/null || true
  xdotool key --delay 100 End Up Return
  if about=$(eventually 15 dialog_named "Tapdeck 정보" && dialog_named "Tapdeck 정보"); then
    ok
    import -window "$about" "$artifacts/windows-4-about.png" 2>/dev/null || true
    send_keys "$about" Return
    check "the About box closes on Enter" eventually 10 no_dialog_named "Tapdeck 정보"
  else
    bad "the window menu's last item did not open the About box"
  fi
else
  bad "Alt+Space did not open the window menu"
fi
check "the main window is still there" has_main_window

step "Esc closes the preview, the next Esc ends the program"
esc_closes_preview
end_app

# --- Three instances at once: selected with Shift, each tapped, captured
# into a file of its own, and copied a line each.
step "several instances: refresh, select all three with Shift"
timeout 10 adb disconnect "$serial" >/dev/null 2>&1 || true
start_simulated_instances || exit 1
start_app
if main=$(eventually 120 main_window && main_window); then
  ok
  several_instances_steps
  step "several instances: the list follows adb's server"
  keys shift+Tab shift+Tab # from 캡쳐 to 복사
  list_follows_server_steps
  esc_closes_preview "Tapdeck - 화면 (${listed[0]})"
  end_app
  # The steps below find the one device again, alone in the list.
  for s in "${instances[@]}"; do
    timeout 10 adb disconnect "$s" >/dev/null 2>&1 || true
  done
  timeout 10 adb connect "$serial" >/dev/null 2>&1 || true
  check "the one device is back" \
    eventually 20 sh -c "timeout 10 adb devices | grep -qF '$serial	device'"
else
  bad "no main window for the several-instance session"
fi

# --- The screen preview, driven by the mouse: a device with a 200 × 400
# screen, which the preview shows at its own size.
step "preview: 캡쳐 from a 200x400 device opens it beside the main window"
timeout 10 adb disconnect "$serial" >/dev/null 2>&1 || true
python3 "$root/tools/device_sim/adb_device_sim.py" --port 0 --port-file "$work/sized.port" \
  --size 200x400 --log "$work/device-sized.log" --dump-image "$work/served-sized.png" \
  >"$work/sized.out" 2>&1 &
sized_pid=$!
sized_serial=
if eventually 15 test -s "$work/sized.port"; then
  sized_serial="127.0.0.1:$(cat "$work/sized.port")"
  timeout 30 adb connect "$sized_serial" >/dev/null 2>&1 || true
fi
if [ -n "$sized_serial" ] &&
  eventually 20 sh -c "timeout 10 adb devices | grep -qF '$sized_serial	device'"; then
  ok
  start_app
  # One window id each, for comparing with the active window's.
  if main=$(eventually 60 has_main_window && main_window); then
    ok
    keys Return
    check "the 200x400 device is listed" eventually 30 file_has "$work/run/result.txt" "$sized_serial"
    keys Tab Tab Down            # the list
    keys Tab Tab Tab space       # past 복사 and 클릭 to 캡쳐
    check "screen.bmp is the 200x400 screen" \
      eventually 60 same_file "$work/run/screen.bmp" "$work/served-sized.png"
    if preview=$(eventually 30 has_preview && preview_window); then
      ok
      import -window "$preview" "$artifacts/windows-preview.png" 2>/dev/null || true
      check "the main window kept the focus" active_is "$main"
      # The image area is the X window's top 200 × 400; the status line
      # lies under it.
      check "the preview shows the image at its own size" \
        eval 'xwininfo -id "$preview" | grep -q "Width: 200$"'
      xdotool mousemove --window "$preview" 37 121 click 1
      # The click made the preview active. Wine activates a window when the
      # window manager hands it the focus, not on a bare X focus change (the
      # keys would still reach the preview), so the main window is activated
      # through the window manager; its focus is on 캡쳐 again, Tab selects a
      # field's whole text and Ctrl+C copies it.
      xdotool windowactivate --sync "$main" 2>/dev/null || true
      keys Tab ctrl+c
      check "X reads 37, the clicked pixel's column" eventually 10 clipboard_is 37
      keys Tab ctrl+c
      check "Y reads 121, the clicked pixel's row" eventually 10 clipboard_is 121
      xdotool mousemove --window "$preview" 150 300 click --repeat 2 --delay 80 1
      check "the double click tapped the device at 150 300" \
        eventually 30 log_has "$work/device-sized.log" $'\topen\tshell(,[^:]*)?:input tap 150 300$'
      check "no box came up" no_dialog_named Tapdeck
      send_keys "$preview" Escape
      check "Esc in the preview closes it" eventually 10 no_preview
      check "the main window is still there" has_main_window

      step "preview: 화면 보기 from the window menu opens it again"
      window_menu_preview
      check "화면 보기 opens the preview" eventually 15 has_preview
      check "on the same screen at its own size" \
        eval 'xwininfo -id "$(preview_window)" | grep -q "Width: 200$"'
      esc_closes_preview
    else
      bad "no preview window after 캡쳐"
    fi
    end_app
    check "the preview went with the program" no_preview
  else
    bad "no main window for the preview session"
  fi
else
  bad "the 200x400 device did not come online"
fi
[ -n "$sized_serial" ] && { timeout 10 adb disconnect "$sized_serial" >/dev/null 2>&1 || true; }
stop_process "$sized_pid"
sized_pid=
timeout 10 adb connect "$serial" >/dev/null 2>&1 || true
check "the one device is back" \
  eventually 20 sh -c "timeout 10 adb devices | grep -qF '$serial	device'"

step "nothing was stored in the registry"
"$wine" reg export HKCU 'C:\windows\temp\tapdeck-hkcu.reg' /y </dev/null >"$work/reg.log" 2>&1 || true
hkcu="$WINEPREFIX/drive_c/windows/temp/tapdeck-hkcu.reg"
check "the user's registry was exported" test -s "$hkcu"
check "no key or value names Tapdeck" eval "! iconv -f UTF-16 -t UTF-8 '$hkcu' | grep -qi tapdeck"
rm -f "$hkcu"

# --- adb by the lookup rule: started from a folder other than its own (as a
# shortcut does), with adb.exe only beside the program, then only on PATH;
# with none at all, the box names where it looked.
start_app_in() { # start_app_in FOLDER PROGRAM [VARIABLE=VALUE...]
  local folder=$1 program=$2
  shift 2
  : >"$work/app.log"
  (cd "$folder" && WINEDEBUG=-all,trace+msgbox exec env "$@" "$wine" "$program") \
    </dev/null >"$work/app.log" 2>&1 &
  app_pid=$!
}
box_has() { grep -qF -- "$1" <<<"$(last_box_text)"; }
taps_more_than() { [ "$(taps)" -gt "$1" ]; }
# Refresh, pick the device, tap at 100 200 and capture, all by keys, in the
# program started in folder $1.
refresh_tap_capture() {
  local folder=$1 before
  keys Return
  check "result.txt in the working folder lists the device" eventually 30 file_has "$folder/result.txt" "$serial"
  before=$(taps)
  keys Tab Tab Down                # the list
  keys Tab Tab Tab Tab 1 0 0 Tab 2 0 0 # past 복사, 클릭 and 캡쳐 to X
  keys shift+Tab shift+Tab shift+Tab space
  check "the device was tapped" eventually 30 taps_more_than "$before"
  keys Tab space
  check "screen.bmp in the working folder is the device's screen" \
    eventually 60 same_file "$folder/screen.bmp" "$work/served.png"
}
mkdir -p "$work/elsewhere-1" "$work/elsewhere-2" "$work/elsewhere-3" "$work/beside" \
  "$work/alone" "$work/bin"
cp "$exe" "$work/beside/Tapdeck.exe"
cp "$standin" "$work/beside/adb.exe"
cp "$exe" "$work/alone/Tapdeck.exe"
cp "$standin" "$work/bin/adb.exe"
bin_folder=$("$wine" winepath -w "$work/bin" 2>/dev/null | tr -d '\r')

step "started elsewhere, adb.exe only beside the program"
start_app_in "$work/elsewhere-1" "$work/beside/Tapdeck.exe"
if main=$(eventually 60 main_window && main_window); then
  ok
  refresh_tap_capture "$work/elsewhere-1"
  esc_closes_preview
else
  bad "no main window"
fi

step "클릭 with the Y field emptied asks for Y and taps nothing"
if has_main_window; then
  before=$(taps)
  keys Tab Tab End BackSpace BackSpace BackSpace # from 캡쳐 to Y, emptied
  keys shift+Tab shift+Tab shift+Tab space       # 클릭
  box_closes_on_enter "the box asks for Y" "Y 좌표를 입력하세요." "no box for an empty Y"
  check "nothing was tapped" test "$(taps)" = "$before"
fi
end_app

step "started elsewhere, adb only on PATH"
start_app_in "$work/elsewhere-2" "$work/alone/Tapdeck.exe" "WINEPATH=$bin_folder"
if main=$(eventually 60 main_window && main_window); then
  ok
  refresh_tap_capture "$work/elsewhere-2"
  esc_closes_preview
  end_app
else
  bad "no main window"
fi

step "no adb anywhere: the box names where it looked"
start_app_in "$work/elsewhere-3" "$work/alone/Tapdeck.exe"
if main=$(eventually 60 main_window && main_window); then
  ok
  keys Return
  if box=$(eventually 15 dialog_named Tapdeck && dialog_named Tapdeck); then
    ok
    check "the box says adb was not found" eventually 5 box_has "adb를 찾을 수 없습니다."
    check "the box names where it looked" box_has "찾아본 곳:"
    check "the box names the working folder's adb.exe first" box_has "elsewhere-3\\adb.exe"
    grep 'MSGBOX_OnInit' "$work/app.log" | tail -n 1 >"$artifacts/windows-no-adb-box.txt" || true
    send_keys "$box" Return
    check "the box closes on Enter" eventually 10 no_dialog_named Tapdeck
  else
    bad "no box without adb"
  fi

  step "화면 보기 with nothing captured: a small window beside the main window"
  window_menu_preview
  if preview=$(eventually 15 has_preview && preview_window); then
    ok
    import -window "$preview" "$artifacts/windows-preview-nothing-captured.png" 2>/dev/null || true
    check "beside the main window, not over it" apart "$preview" "$main"
    check "the size of its line, not of a screen" \
      eval '[ "$(window_box "$preview" | cut -d" " -f3)" -lt 600 ] && [ "$(window_box "$preview" | cut -d" " -f4)" -lt 300 ]'
    check "the preview did not take the focus" eval '! active_is "$preview"'
    esc_closes_preview
  else
    bad "화면 보기 opened no preview"
  fi

  step "화면 보기 on a pipe named screen.bmp: shown as no image, nothing waits"
  mkfifo "$work/elsewhere-3/screen.bmp"
  window_menu_preview
  check "the preview opens" eventually 15 has_preview
  esc_closes_preview
  rm -f "$work/elsewhere-3/screen.bmp"
  end_app
else
  bad "no main window"
fi

# --- The version check fails: the warning comes before the window, the
# banner pages after it.
step "start with an outdated version on the web host"
stop_host
start_host --version 0.9.0 || { echo "web host did not start on port $port" >&2; exit 1; }
start_app
if warning=$(eventually 120 dialog_named Tapdeck && dialog_named Tapdeck); then
  ok
  check "no main window behind the warning" no_main_window
  check "the warning names the maker's page" eventually 5 box_says "$outdated_text"
  import -window "$warning" "$artifacts/windows-5-outdated.png" 2>/dev/null || true
  sleep 2 # time for a banner page to be asked for too early
  check "the version was asked for" eval "requests | grep -q ' POST /version_tapdeck.php$'"
  check "no banner page while the warning is up" no_banner_asked
  closed=$(date +%s.%N)
  send_keys "$warning" Return
  if main=$(eventually 30 main_window && main_window); then
    ok
    check "both banner pages were asked for after the warning" eventually 60 banners_asked_after "$closed"
    end_app
  else
    bad "no main window after the warning"
  fi
else
  bad "no warning for an outdated version"
fi

step "start with the web host down"
stop_host
start_app
if warning=$(eventually 120 dialog_named Tapdeck && dialog_named Tapdeck); then
  ok
  check "no main window behind the warning" no_main_window
  check "the warning says the version could not be checked" eventually 5 box_says "$unchecked_text"
  import -window "$warning" "$artifacts/windows-6-host-down.png" 2>/dev/null || true
  send_keys "$warning" Return
  if main=$(eventually 30 main_window && main_window); then
    ok
    end_app
  else
    bad "no main window after the warning"
  fi
else
  bad "no warning with the web host down"
fi

if [ "$failed" -gt 0 ]; then
  echo "web host requests:" >&2
  requests >&2
  echo "program log:" >&2
  tail -n 40 "$work/app.log" >&2
fi
report_checks windows_session
