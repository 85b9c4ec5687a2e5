#!/usr/bin/env bash
# One whole session as a user has it: the real binary in a real X window,
# with the stand-in web host, a simulated device behind the real adb client,
# driven only by keyboard and mouse and judged only from outside (window
# titles and types, pictures of the windows, the X clipboard, the device's
# request log, the files in the working folder, and for the screen window
# what the accessibility bus reads out). Then one start with the web host
# down.
# Usage: user_session.sh TAPDECK_BINARY WEB_HOST_PORT
set -euo pipefail
binary=$1
port=$2
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tests/support/session.sh"

work=$(mktemp -d)
artifacts="${TAPDECK_E2E_ARTIFACTS:-$work/artifacts}"
mkdir -p "$artifacts"
host_pid= sim_pid= app_pid= instances_pid= slow_pid= screens_pid= bus_pid=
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
  [ -n "$screens_pid" ] && kill "$screens_pid" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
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

# Finds the screen of picture file $2 in window $1, shown at its own size,
# pixel for pixel: sets image_left and image_top, its place in the window.
image_left=0 image_top=0
image_in_window() {
  local at
  import -window "$1" -depth 8 "ppm:$work/window.ppm" 2>/dev/null &&
    convert "$2" -depth 8 "ppm:$work/image.ppm" 2>/dev/null &&
    at=$(python3 "$root/tests/e2e/image_probe.py" locate "$work/window.ppm" "$work/image.ppm" 2>/dev/null) &&
    read -r image_left image_top <<<"$at"
}

# Sizes of the three instances the screen window works on: none fits the
# window at its own size, and no two have the same aspect and scale.
screen_sizes=(540x1200 720x1280 720x960)
bus_before=${DBUS_SESSION_BUS_ADDRESS-}

stop_accessibility_bus() {
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  bus_pid=
  if [ -n "$bus_before" ]; then DBUS_SESSION_BUS_ADDRESS=$bus_before; else unset DBUS_SESSION_BUS_ADDRESS; fi
}
a11y() { /usr/bin/python3 "$root/tests/e2e/a11y_probe.py" "$@" 2>>"$work/a11y.log"; }
# Clicks the control with role $1 and name $2 where the accessibility bus
# shows it.
click_control() {
  local xy
  if xy=$(a11y where "$1" "$2"); then
    # shellcheck disable=SC2086 # "X Y"
    xdotool mousemove $xy click 1
  else
    bad "the accessibility bus shows no $1 named $2"
  fi
}
# Types $2 into the field with role $1 and name $3 of Tapdeck's windows over
# what it holds.
type_into() {
  click_control "$1" "$3"
  xdotool key ctrl+a
  xdotool type --delay 30 "$2"
}
# A control with role $1 of Tapdeck's windows has a name that $2 (an
# extended regular expression) matches. grep reads every name: one that
# stopped at the first would break the probe's pipe.
name_matches() { a11y names "$1" | grep -E "$2" >/dev/null; }
# The screen window's status line says $1 (a regular expression).
status_says() { name_matches label "$1"; }

# Window $1's place and size as "X Y WIDTH HEIGHT".
window_box() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")" || return 1
  echo "$X $Y $WIDTH $HEIGHT"
}
# A 40x40 patch of window $1's middle, where its image always is, into $2.
window_middle() {
  local x y w h
  read -r x y w h < <(window_box "$1") || return 1
  import -window "$1" -crop "40x40+$((w / 2 - 20))+$((h / 2 - 20))" +repage "ppm:$2" 2>/dev/null
}
middle_differs_from() { window_middle "$screen" "$work/middle-now.ppm" && ! cmp -s "$1" "$work/middle-now.ppm"; }

lines_of() { wc -l <"$1"; }
# The commands instance $1 (a serial) ran after its log's first $2 lines,
# one a line, their words apart by spaces; the live screen's screencap and
# the size asked once are left out.
ran_since() {
  tail -n +"$(($2 + 1))" "$work/screen-${1#*:}.log" | python3 -c '
import json, sys
for line in sys.stdin:
    fields = line.rstrip("\n").split("\t", 2)
    if len(fields) == 3 and fields[1] == "run":
        argv = json.loads(fields[2])
        if argv not in (["screencap"], ["wm", "size"]):
            print(" ".join(argv))'
}
ran_since_is() { [ "$(ran_since "$1" "$2")" = "$3" ]; }
# What the device typed after its log's first $2 lines, all of it.
typed_since() {
  tail -n +"$(($2 + 1))" "$work/screen-${1#*:}.log" | python3 -c '
import sys
escapes = {"\\\\": "\\", "\\t": "\t", "\\r": "\r", "\\n": "\n"}
typed = ""
for line in sys.stdin:
    fields = line.rstrip("\n").split("\t", 2)
    if len(fields) == 3 and fields[1] == "typed":
        text, at = fields[2], 0
        while at < len(text):
            pair = text[at:at + 2]
            if pair in escapes:
                typed, at = typed + escapes[pair], at + 2
            else:
                typed, at = typed + text[at], at + 1
sys.stdout.write(typed)'
}

# A point's offset on a side of $2 pixels, on a side of $3: rounded half up
# and held inside it.
scaled() {
  local v=$((($1 * 2 * $3 + $2) / (2 * $2)))
  echo $((v < $3 ? v : $3 - 1))
}
# "tap X Y" or "swipe X1 Y1 X2 Y2 MS" made on a screen of $2 (WxH), as it
# reaches a screen of $3.
scaled_command() {
  local words w0=${2%x*} h0=${2#*x} w=${3%x*} h=${3#*x}
  read -ra words <<<"$1"
  case ${words[0]} in
  tap) echo "input tap $(scaled "${words[1]}" "$w0" "$w") $(scaled "${words[2]}" "$h0" "$h")" ;;
  swipe)
    echo "input swipe $(scaled "${words[1]}" "$w0" "$w") $(scaled "${words[2]}" "$h0" "$h")" \
      "$(scaled "${words[3]}" "$w0" "$w") $(scaled "${words[4]}" "$h0" "$h") ${words[5]}"
    ;;
  esac
}

# Drags from ($1,$2) to ($3,$4), screen points, in four steps 0.1 s apart;
# sets drag_ms to how long the button was down as measured from here.
drag() {
  local start end
  start=$(date +%s%N)
  xdotool mousemove "$1" "$2" mousedown 1 \
    mousemove $(($1 + ($3 - $1) / 4)) $(($2 + ($4 - $2) / 4)) sleep 0.1 \
    mousemove $(($1 + ($3 - $1) / 2)) $(($2 + ($4 - $2) / 2)) sleep 0.1 \
    mousemove $(($1 + ($3 - $1) * 3 / 4)) $(($2 + ($4 - $2) * 3 / 4)) sleep 0.1 \
    mousemove "$3" "$4" sleep 0.1 mouseup 1
  end=$(date +%s%N)
  drag_ms=$(((end - start) / 1000000))
}

# The window in $screen, live on the first of the instances in shown_order
# (all three selected, the list focused in $main).
screen_window_steps() {
  local s size first=${shown_order[0]} x=0 y=0 w=0 h=0 dw=0 dh=0
  local -A mark=()
  local shown_size=${size_of[$first]}
  check "it shows $first live at its size" \
    eventually 20 status_says "[0-9]+ fps, ${shown_size/x/ × }"
  read -r x y w h < <(window_box "$screen") || true
  read -r dw dh < <(xdotool getdisplaygeometry) || true
  check "the screen window lies on the screen, whole ($x $y ${w}x$h)" \
    test "$x" -ge 0 -a "$y" -ge 0 -a $((x + w)) -le "$dw" -a $((y + h)) -le "$dh"
  check "the screen is scaled down into it" test "$h" -lt "${shown_size#*x}"
  import -window "$screen" "$artifacts/5-screen-window.png" 2>/dev/null || true

  step "screen window: the live image follows the screen; 뒤로, 홈, 최근 앱 reach all three"
  # Still while nothing happens on the device...
  window_middle "$screen" "$work/middle-before.ppm" || true
  sleep 1
  window_middle "$screen" "$work/middle-still.ppm" || true
  check "the live image holds still while the screen does" \
    cmp -s "$work/middle-before.ppm" "$work/middle-still.ppm"
  for s in "${shown_order[@]}"; do mark[$s]=$(lines_of "$work/screen-${s#*:}.log"); done
  click_control "push button" 뒤로
  # ...and changes with it: every key changes the simulated screen.
  check "and changes when the screen changes" eventually 10 middle_differs_from "$work/middle-still.ppm"
  click_control "push button" 홈
  click_control "push button" "최근 앱"
  for s in "${shown_order[@]}"; do
    check "$s got keyevent 4, 3 and 187, in order" eventually 20 ran_since_is "$s" "${mark[$s]}" \
      "$(printf 'input keyevent %s\n' 4 3 187 | head -c -1)"
  done

  step "screen window: a drag swipes all three, each at its own scale"
  for s in "${shown_order[@]}"; do mark[$s]=$(lines_of "$work/screen-${s#*:}.log"); done
  read -r x y w h < <(window_box "$screen") || true
  drag $((x + w / 2)) $((y + h / 2 - 50)) $((x + w / 2)) $((y + h / 2 + 50))
  local swiped words expected
  if swiped=$(eventually 20 eval '[ -n "$(ran_since "$first" "${mark[$first]}")" ]' &&
    ran_since "$first" "${mark[$first]}"); then
    ok
    read -ra words <<<"$swiped"
    if [ "${words[*]:0:2}" = "input swipe" ] && [ "${#words[@]}" -eq 7 ]; then
      ok
      check "the shown instance's swipe goes straight down, over more pixels than the window's 100 ($swiped)" \
        test "${words[2]}" = "${words[4]}" -a $((words[5] - words[3])) -gt 100
      check "it lasts as long as the drag (${words[6]} ms; the button was down $drag_ms ms)" \
        test "${words[6]}" -ge 300 -a "${words[6]}" -le $((drag_ms + 500))
      for s in "${shown_order[@]:1}"; do
        expected=$(scaled_command "swipe ${words[*]:2}" "$shown_size" "${size_of[$s]}")
        check "$s (${size_of[$s]}) swiped the same place of its screen: $expected" \
          eventually 20 ran_since_is "$s" "${mark[$s]}" "$expected"
      done
    else
      bad "the drag was not one swipe: $swiped"
    fi
  else
    bad "the drag reached not the shown instance"
  fi

  step "screen window: a text with quotes, \$(…) and %s arrives as it is"
  local hostile="it's \`id\` a;b \$(id) \"q\" %s 5% & | > \\ ~"
  for s in "${shown_order[@]}"; do mark[$s]=$(lines_of "$work/screen-${s#*:}.log"); done
  type_into text "$hostile" 입력
  xdotool key Return
  for s in "${shown_order[@]}"; do
    check "$s typed it, every character as itself" \
      eventually 20 eval '[ "$(typed_since "$s" "${mark[$s]}")" = "$hostile" ]'
    check "and ran nothing but input text" \
      eval '! ran_since "$s" "${mark[$s]}" | grep -qv "^input text "'
  done
}

# The macro: recorded on the second instance alone, saved through the
# dialog, played on all three twice from the file, then played until
# stopped and stopped by Esc. The list in $main keeps the keys.
macro_steps() {
  local s recorder=${shown_order[1]} first=${shown_order[0]} x=0 y=0 w=0 h=0 mx my made dialog expected round
  local -A mark=()
  local recorded_on=${size_of[$recorder]} shown_size=${size_of[${shown_order[0]}]}
  step "macro: record a double-click tap, a swipe and 뒤로 on one instance"
  keys Home Down
  check "the window follows the one selected" \
    eventually 20 eval 'has_window_titled "Tapdeck - 화면" && status_says "[0-9]+ fps, ${recorded_on/x/ × }"'
  read -r x y w h < <(window_box "$screen") || true
  mx=$((x + w / 2)) my=$((y + h / 2))
  mark[$recorder]=$(lines_of "$work/screen-${recorder#*:}.log")
  click_control "check box" 녹화
  xdotool mousemove "$mx" "$my" click --repeat 2 --delay 80 1
  drag "$mx" $((my + 60)) $((mx + 40)) $((my - 60))
  click_control "push button" 뒤로
  check "each went to the instance as it was recorded" \
    eventually 20 eval '[ "$(ran_since "$recorder" "${mark[$recorder]}" | wc -l)" -eq 3 ]'
  mapfile -t made < <(ran_since "$recorder" "${mark[$recorder]}")
  click_control "push button" 정지
  if dialog=$(eventually 10 dialog_named 녹화 && dialog_named 녹화); then
    ok
    import -window "$dialog" "$artifacts/6-save-macro.png" 2>/dev/null || true
    check "it opens in the working folder" name_matches "combo box" "^$work/run\$"
    check "with a name of the time" \
      eval '[[ "$(a11y text text "파일 이름(N):")" =~ ^macro_[0-9]{8}_[0-9]{6}\.txt$ ]]'
    type_into text three_actions.txt "파일 이름(N):"
    xdotool key Return
    check "Enter saves it and closes the dialog" eventually 10 no_dialog_named 녹화
    check "the macro is in the working folder" eventually 10 test -f "$work/run/three_actions.txt"
  else
    bad "정지 did not ask where to save the macro"
  fi
  check "it was a double-click tap, a swipe and keyevent 4" \
    eval '[[ "${made[0]-}" == "input tap "* && "${made[1]-}" == "input swipe "* && "${made[2]-}" == "input keyevent 4" ]]'
  check "the file holds the screen it was made on, then the three as sent, with waits between" eval \
    '[ "$(grep -vxE "wait [0-9]+" "$work/run/three_actions.txt")" = "$(printf "%s\n" "screen $recorded_on" \
      "${made[0]#input }" "${made[1]#input }" "key BACK" | head -c -1)" ] &&
     [ "$(grep -cxE "wait [0-9]+" "$work/run/three_actions.txt")" -ge 2 ]'

  step "macro: the file played on all three, twice, each at its own scale"
  keys Home shift+End
  check "the window shows the first of the three again" eventually 20 eval \
    'has_window_titled "Tapdeck - 화면 ($first)" && status_says "[0-9]+ fps, ${shown_size/x/ × }"'
  type_into "spin button" 2 반복
  check "반복 holds 2" eval '[ "$(a11y text "spin button" 반복)" = 2 ]'
  for s in "${shown_order[@]}"; do mark[$s]=$(lines_of "$work/screen-${s#*:}.log"); done
  click_control "push button" 재생
  if dialog=$(eventually 10 dialog_named 재생 && dialog_named 재생); then
    ok
    type_into text three_actions.txt "파일 이름(N):"
    xdotool key Return
    check "Enter opens it and closes the dialog" eventually 10 no_dialog_named 재생
  else
    bad "재생 did not ask for a macro file"
  fi
  for s in "${shown_order[@]}"; do
    expected=$(for round in 1 2; do
      scaled_command "${made[0]#input }" "$recorded_on" "${size_of[$s]}"
      scaled_command "${made[1]#input }" "$recorded_on" "${size_of[$s]}"
      echo "input keyevent 4"
    done)
    check "$s (${size_of[$s]}) got tap, swipe and 뒤로 twice, in order, at its scale" \
      eventually 30 ran_since_is "$s" "${mark[$s]}" "$expected"
  done
  check "the end is told under the image" eventually 10 status_says "매크로 재생을 마쳤습니다"
  check "and no box of failures came up" no_dialog_named Tapdeck

  step "macro: Esc in the screen window stops it playing until stopped; a second Esc closes the window"
  type_into "spin button" 0 반복
  click_control "push button" 재생
  if dialog=$(eventually 10 dialog_named 재생 && dialog_named 재생); then
    ok
    type_into text three_actions.txt "파일 이름(N):"
    xdotool key Return
  else
    bad "재생 did not ask for a macro file"
  fi
  mark[$first]=$(lines_of "$work/screen-${first#*:}.log")
  check "it plays" eventually 20 eval '[ -n "$(ran_since "$first" "${mark[$first]}")" ]'
  send_keys "$screen" Escape
  check "Esc stops it" eventually 10 status_says "매크로 재생을 멈췄습니다"
  sleep 0.5
  local sent
  sent=$(ran_since "$first" "${mark[$first]}" | wc -l)
  sleep 1.5
  check "nothing more was sent" test "$(ran_since "$first" "${mark[$first]}" | wc -l)" = "$sent"
  check "no box came up" no_dialog_named Tapdeck
  check "the window stayed open" has_window_titled "Tapdeck - 화면 ($first)"
  send_keys "$screen" Escape
  check "the second Esc closes it" eventually 10 no_window_titled "Tapdeck - 화면 ($first)"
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
# The device's 240x400 screen shows at its own size under the row of
# controls, so a point of the image is a pixel of the screen.
if preview=$(eventually 10 has_window_titled "Tapdeck - 화면" && window_titled "Tapdeck - 화면"); then
  ok
  import -window "$preview" "$artifacts/2-preview.png" 2>/dev/null || true
  if eventually 10 image_in_window "$preview" "$work/served.png"; then
    ok
    check "the screen shows under the row of controls" test "$image_top" -gt 20
    xdotool mousemove --window "$preview" $((image_left + 150)) $((image_top + 330)) click 1
    keys shift+Tab space # 클릭 with what the click put into X and Y
    check "the device was tapped at the pixel clicked" \
      eventually 20 log_has "$work/device.log" $'\topen\tshell(,[^:]*)?:input tap 150 330$'
    xdotool mousemove --window "$preview" $((image_left + 13)) $((image_top + 27)) click --repeat 2 --delay 80 1
    check "a double click tapped there" \
      eventually 20 log_has "$work/device.log" $'\topen\tshell(,[^:]*)?:input tap 13 27$'
  else
    bad "the preview does not show the captured screen at its own size"
  fi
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
check "화면 보기 opens the preview" eventually 10 has_window_titled "Tapdeck - 화면"
if preview=$(window_titled "Tapdeck - 화면"); then
  # Nothing is selected: it shows the last capture, screen.bmp.
  check "on screen.bmp" eventually 10 image_in_window "$preview" "$work/served.png"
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

# --- The screen window on three instances of other sizes, live, found and
# read through the accessibility bus: frames that follow the screen, a drag,
# the keys and a text reaching all three at their own scale, then a macro
# recorded on one and played on all three.
step "screen window: 화면 보기 on three instances of other sizes shows the first one live"
timeout 10 adb disconnect >/dev/null 2>&1 || true
start_accessibility_bus
python3 "$root/tools/device_sim/adb_device_sim.py" --instances 3 --port 0 --changing \
  --port-file "$work/screens.port" --sizes "$(IFS=,; echo "${screen_sizes[*]}")" \
  --log "$work/screen-{port}.log" >"$work/screens.out" 2>&1 &
screens_pid=$!
if ! eventually 15 test -s "$work/screens.port"; then
  bad "the three instances did not start"
else
  # Each serial's screen size, by the instances' order in the port file.
  declare -A size_of=()
  mapfile -t screen_ports <"$work/screens.port"
  for i in 0 1 2; do
    size_of["127.0.0.1:${screen_ports[$i]}"]=${screen_sizes[$i]}
    timeout 30 adb connect "127.0.0.1:${screen_ports[$i]}" >/dev/null
  done
  eventually 20 eval '[ "$(timeout 10 adb devices | grep -c "	device$")" -eq 3 ]' ||
    bad "the three instances never came online"
  start_app
  if main=$(eventually 60 main_window && main_window); then
    ok
    keys Return
    # result.txt holds the earlier instances until this refresh is done.
    check "the three are listed" eventually 30 eval \
      '[ "$(grep -s "	device$" "$work/run/result.txt" | cut -f1 | sort)" = "$(printf "%s\n" "${!size_of[@]}" | sort)" ]'
    mapfile -t shown_order < <(grep -F "	device" "$work/run/result.txt" | cut -f1)
    first=${shown_order[0]}
    keys Tab Tab Down Home shift+End # all three
    xdotool mousemove --window "$main" 235 60 click 3
    sleep 0.5
    keys Up Return # 화면 보기
    if screen=$(eventually 20 has_window_titled "Tapdeck - 화면 ($first)" &&
      window_titled "Tapdeck - 화면 ($first)"); then
      ok
      screen_window_steps
      macro_steps
    else
      bad "화면 보기 did not open the screen window on $first"
    fi
    keys Escape
    check "then Esc in the main window ends the program" wait_exit "$app_pid" 15
  else
    bad "no main window for the screen window session"
  fi
  # Gone in any case, so that no window of it misleads the steps after.
  stop_process "$app_pid"
  app_pid=
fi
stop_process "$screens_pid"
screens_pid=
stop_accessibility_bus

# --- A slow device: a double click on the preview while 캡쳐 waits for the
# device reaches the program at once, which refuses it; nothing is tapped
# once the capture is over.
step "slow device: a double click on the preview during a capture taps nothing"
timeout 10 adb disconnect >/dev/null 2>&1 || true
python3 "$root/tools/device_sim/adb_device_sim.py" --port 0 --port-file "$work/slow.port" \
  --size 240x400 --delay-ms 3000 --log "$work/slow.log" --dump-image "$work/slow.png" >"$work/slow.out" 2>&1 &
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
      check "it shows the captured screen" eventually 10 image_in_window "$preview" "$work/slow.png"
      keys space # 캡쳐 again, three seconds long
      check "the second capture is under way" \
        eventually 10 eval '[ "$(grep -c screencap "$work/slow.log")" -ge 2 ]'
      xdotool mousemove --window "$preview" $((image_left + 13)) $((image_top + 27)) click --repeat 2 --delay 80 1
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
