#!/usr/bin/env bash
# Tapdeck.exe under Wine as a user has it: a copy in a working folder with the
# stand-in adb.exe beside it, the stand-in web host, a simulated device behind
# the real Linux adb client, a window manager (openbox, without its own
# Alt+Space binding, which belongs to the program's window menu). Driven only
# by keys through xdotool and judged from outside: X window titles and types,
# the X clipboard (Wine hands the Windows clipboard to it), the device's and
# the web host's request logs, the files in the working folder, Wine's
# registry. The screen window is driven by the mouse: a small screen shows at
# scale 1, so a point of the image is that pixel of the screen; where the
# image and the row's controls sit is read from the window's own pixels.
# Three simulated instances of other sizes show that what the window sends
# reaches each at its own scale. Then two starts whose version check fails:
# an outdated reply and a dead host.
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

# What a picture of the screen window ($2, taken with import -window, whose
# X window is the client area) shows, read from its pixels:
#   row    the row's controls, left to right, as "LEFT RIGHT" pairs: the
#          first line under the window's top that is not the band's colour
#          crosses each control's top edge, which no label reaches;
#   image  "WIDTH HEIGHT LEFT TOP IMAGE_WIDTH IMAGE_HEIGHT": the window's
#          size and the image between the letterbox bars (64, 64, 64),
#          which lie left and right of an image narrower than the window;
#   card   succeeds when that image is, pixel for pixel, the simulator's
#          test card for instance $3 after $4 input commands (--changing).
screen_pixels() { # MODE PICTURE [INDEX SHIFT]
  python3 - "$root/tools/device_sim" "$@" <<'PY'
import subprocess, sys
sim, mode, path = sys.argv[1:4]
data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                      check=True).stdout
header = data.split(maxsplit=3)
width, height = int(header[1]), int(header[2])
pixels = data[len(data) - width * height * 3:]
def at(x, y):
    i = 3 * (y * width + x)
    return pixels[i:i + 3]
def runs(y, differs):
    found, start = [], None
    for x in range(width + 1):
        if x < width and differs(at(x, y)):
            start = x if start is None else start
        elif start is not None:
            found.append((start, x - 1))
            start = None
    return found
if mode == "row":
    band = at(0, 0)
    for y in range(height):
        controls = runs(y, lambda p: p != band)
        if controls:
            print(" ".join("%d %d" % c for c in controls))
            break
    sys.exit(0)
bar = bytes((64, 64, 64))
rows = [y for y in range(height) if at(0, y) == bar]
if not rows:
    sys.exit(1)
middle = (rows[0] + rows[-1]) // 2
across = runs(middle, lambda p: p != bar)
if len(across) != 1:
    sys.exit(1)
left, right = across[0]
down = [y for y in range(rows[0], rows[-1] + 1) if at((left + right) // 2, y) != bar]
top, shown = down[0], (right - left + 1, down[-1] - down[0] + 1)
if mode == "image":
    print(width, height, left, top, *shown)
    sys.exit(0)
sys.path.insert(0, sim)
import adb_device_sim
card = adb_device_sim.card_pixels(shown[0], shown[1], int(sys.argv[4]), int(sys.argv[5]))
image = b"".join(pixels[3 * ((top + y) * width + left):3 * ((top + y) * width + left + shown[0])]
                 for y in range(shown[1]))
sys.exit(0 if image == card else 1)
PY
}
# Reads the screen window $1 as it is now: sets view_width,
# image_left, image_top, image_width and image_height, the array controls
# (each control's middle column, left to right) and row_right (the last
# control's right edge) and row_middle (the row's middle line); fails
# without an image or without the row's ten controls.
read_screen_window() {
  local shot="$work/screen-window.png" edges i
  import -window "$1" "$shot" 2>/dev/null || return 1
  read -r view_width _ image_left image_top image_width image_height \
    <<<"$(screen_pixels image "$shot")" || return 1
  read -r -a edges <<<"$(screen_pixels row "$shot")"
  [ -n "${image_height:-}" ] && [ "${#edges[@]}" -eq 20 ] || return 1
  controls=()
  for ((i = 0; i < 20; i += 2)); do
    controls+=($(((edges[i] + edges[i + 1]) / 2)))
  done
  row_right=${edges[19]}
  row_middle=$((image_top / 2))
}
# The screen window $1 shows an image of $2 x $3, at its own size, centred
# between the bars under the row.
shows_at_own_size() {
  read_screen_window "$1" && [ "$image_width" = "$2" ] && [ "$image_height" = "$3" ] &&
    [ "$image_left" = $(((view_width - $2) / 2)) ] && [ "$image_top" -gt "$row_middle" ]
}
# The screen window $1 shows the simulator's test card for instance $2 after
# $3 input commands.
shows_card() {
  import -window "$1" "$work/screen-card.png" 2>/dev/null &&
    screen_pixels card "$work/screen-card.png" "$2" "$3"
}
# The middle column of a row control, named in the row's order: 실시간,
# 뒤로, 홈, 최근 앱, the 입력 field, 보내기, 녹화, 정지, 재생, the 반복 field.
row_control() { # NAME
  local names=(live back home recents text send record stop play rounds) i
  for i in "${!names[@]}"; do
    [ "${names[$i]}" = "$1" ] && { echo "${controls[$i]}"; return 0; }
  done
  return 1
}
# Clicks it on the screen window $1.
click_control() { # WINDOW NAME
  xdotool mousemove --window "$1" "$(row_control "$2")" "$row_middle" click 1
}

# --- The screen window on several instances (its steps follow below).
# The row's margin at 96 DPI, the session's scale: the row ends that far
# after its last control.
row_margin=4
# The main window at the screen's left edge: the screen window, as wide as
# its row, finds no room on either side of a main window centred on this
# screen, and opens over it then.
main_to_the_left() {
  local y
  y=$(window_box "$main" | cut -d" " -f2)
  timeout 10 xdotool windowmove --sync "$main" 0 "$y" >/dev/null 2>&1 || true
  check "the main window moved to the screen's left edge" \
    eventually 5 eval '[ "$(window_box "$main" | cut -d" " -f1)" -lt 20 ]'
}
# The screen window $1 is as wide as its row of controls and less high than
# 300 pixels: a line's window, not a screen's.
sized_for_its_row() {
  local shot="$work/screen-window.png" edges width height
  import -window "$1" "$shot" 2>/dev/null || return 1
  read -r -a edges <<<"$(screen_pixels row "$shot")"
  read -r _ _ width height <<<"$(window_box "$1")"
  [ "${#edges[@]}" -eq 20 ] && [ "$width" = $((edges[19] + 1 + row_margin)) ] &&
    [ "$height" -lt 300 ]
}
# An instance's place among the instances, and its screen size as "W H".
instance_index() { # SERIAL
  local i
  for i in "${!instances[@]}"; do
    [ "${instances[$i]}" = "$1" ] && { echo "$i"; return 0; }
  done
  return 1
}
instance_size() { # SERIAL
  local i
  i=$(instance_index "$1") || return 1
  echo "${screen_sizes[$i]/x/ }"
}
# Point X Y of the shown w0 × h0 screen on instance $1, as "X Y".
at_scale() { # SERIAL X Y
  local w h
  read -r w h <<<"$(instance_size "$1")"
  echo "$(scale_side "$2" "$w0" "$w") $(scale_side "$3" "$h0" "$h")"
}
scale_side() { # OFFSET FROM TO
  local offset=$1 from=$2 to=$3 scaled
  [ "$offset" -lt 0 ] && offset=0
  [ "$offset" -gt $((from - 1)) ] && offset=$((from - 1))
  scaled=$(((2 * offset * to + from) / (2 * from)))
  [ "$scaled" -gt $((to - 1)) ] && scaled=$((to - 1))
  echo "$scaled"
}
# Where each instance's log stands now; device_log_since reads on from there.
declare -A marks
mark_logs() {
  local s
  for s in "${instances[@]}"; do
    marks[$s]=$(wc -l <"$work/device-${s#*:}.log")
  done
}
# What instance $2 logged since mark_logs: "runs", the commands it ran, one
# a line, their words joined by spaces, without the live frames' screencap
# and the size asked once; or "typed", the texts it typed, run together.
device_log_since() { # runs|typed SERIAL
  python3 - "$1" "$work/device-${2#*:}.log" "${marks[$2]}" <<'PY'
import json, re, sys
mode, path, start = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(path, encoding="utf-8") as log:
    lines = log.read().split("\n")[start:]
out = []
for line in lines:
    fields = line.split("\t", 2)
    if len(fields) < 3:
        continue
    if mode == "runs" and fields[1] == "run":
        argv = json.loads(fields[2])
        if argv not in (["screencap"], ["wm", "size"]):
            out.append(" ".join(argv) + "\n")
    elif mode == "typed" and fields[1] == "typed":
        # The log writes backslash, tab, CR and LF as \\, \t, \r and \n.
        out.append(re.sub(r"\\(.)", lambda m: {"t": "\t", "r": "\r", "n": "\n"}.get(
            m.group(1), m.group(1)), fields[2]))
sys.stdout.write("".join(out))
PY
}
ran_since() {
  local ran
  ran=$(device_log_since runs "$1") && [ "$ran" = "$2" ]
}
# As ran_since, with each swipe's time (the drag's own) as MS.
ran_like() {
  local ran
  ran=$(device_log_since runs "$1") &&
    [ "$(sed -E 's/^(input swipe( [0-9]+){4}) [0-9]+$/\1 MS/' <<<"$ran")" = "$2" ]
}
# Typed into 입력: quotes, the shell's operators and substitutions, a
# backslash, and a % before an s and before a space.
hostile_text='a"b'\''c;$(id)`id`|id&&x\y %s 100% ~/*<>#z'
# Pressed at X1 Y1 of window $1, moved to X2 Y2 in ten steps, let go.
drag() { # WINDOW X1 Y1 X2 Y2
  local i
  xdotool mousemove --window "$1" "$2" "$3" mousedown 1
  for i in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --window "$1" $(($2 + ($4 - $2) * i / 10)) $(($3 + ($5 - $3) * i / 10))
    sleep 0.03
  done
  xdotool mouseup 1
}
# The file box the program shows (its title is Wine's own).
file_dialog() {
  local w
  for w in $(xdotool search --onlyvisible --class '^tapdeck\.exe$' 2>/dev/null); do
    [ "$(window_type "$w")" = DIALOG ] && [ "$(xdotool getwindowname "$w" 2>/dev/null)" != Tapdeck ] &&
      { echo "$w"; return 0; }
  done
  return 1
}
no_file_dialog() { ! file_dialog >/dev/null; }
# recorded.txt in the working folder is $1 with each wait's time as N.
macro_file_is() {
  [ -f "$work/run/recorded.txt" ] &&
    [ "$(sed -E 's/^wait [0-9]+$/wait N/' "$work/run/recorded.txt")" = "$1" ]
}

# With the screen window $screen open live on $shown (w0 × h0) and the three
# instances selected, the main window's focus in the list.
screen_steps() {
  local s i0 ms x1 y1 x2 y2 expected dialog tx ty key
  i0=$(instance_index "$shown")
  check "live: the first instance's screen at its own size, centred under the row" \
    eventually 20 shows_at_own_size "$screen" "$w0" "$h0"
  import -window "$screen" "$artifacts/windows-screen-live.png" 2>/dev/null || true
  check "live: its picture, pixel for pixel" eventually 10 shows_card "$screen" "$i0" 0
  timeout 10 adb -s "$shown" shell input tap 1 1 >/dev/null 2>&1 || true
  check "live: the picture changed on the device, and so in the window" \
    eventually 10 shows_card "$screen" "$i0" 1

  step "screen window: a drag swipes all three, each at its scale"
  x1=$((w0 / 10)) y1=$((h0 * 9 / 10)) x2=$((w0 * 4 / 5)) y2=$((h0 / 5))
  mark_logs
  drag "$screen" $((image_left + x1)) $((image_top + y1)) $((image_left + x2)) $((image_top + y2))
  check "the shown instance swiped from $x1 $y1 to $x2 $y2" \
    eventually 20 ran_like "$shown" "input swipe $x1 $y1 $x2 $y2 MS"
  ms=$(device_log_since runs "$shown" | awk '/^input swipe/ { print $NF }')
  check "for the drag's time, 50 to 5000 ms ($ms)" test "${ms:-0}" -ge 50 -a "${ms:-0}" -le 5000
  for s in "${listed[@]:1}"; do
    expected="input swipe $(at_scale "$s" "$x1" "$y1") $(at_scale "$s" "$x2" "$y2") $ms"
    check "$s swiped the same, at its scale ($expected)" eventually 20 ran_since "$s" "$expected"
  done

  step "screen window: 뒤로, 홈, 최근 앱 reach all three"
  mark_logs
  for key in back home recents; do
    click_control "$screen" "$key"
    sleep 0.3
  done
  for s in "${listed[@]}"; do
    check "$s pressed BACK, HOME and APP_SWITCH" \
      eventually 20 ran_since "$s" $'input keyevent 4\ninput keyevent 3\ninput keyevent 187'
  done

  step "screen window: a text with the shell's characters, typed as it is"
  mark_logs
  xdotool mousemove --window "$screen" "$(row_control text)" "$row_middle" click 1
  xdotool key ctrl+a
  xdotool type --delay 30 "$hostile_text"
  xdotool key Return
  for s in "${listed[@]}"; do
    check "$s typed it as it is" eventually 20 eval '[ "$(device_log_since typed "$s")" = "$hostile_text" ]'
    check "and ran nothing else" eval \
      '[ -n "$(device_log_since runs "$s")" ] && ! device_log_since runs "$s" | grep -qv "^input text "'
  done
  check "no box came up" no_dialog_named Tapdeck

  step "screen window: a macro recorded on the first instance, saved through the file box"
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  keys Home # only the first instance
  mark_logs
  click_control "$screen" record
  sleep 0.3
  tx=$((w0 * 3 / 4)) ty=$((h0 / 3))
  xdotool mousemove --window "$screen" $((image_left + tx)) $((image_top + ty)) click --repeat 2 --delay 80 1
  sleep 0.6
  x1=$((w0 / 2)) y1=$((h0 * 3 / 4)) x2=$((w0 / 5)) y2=$((h0 / 4))
  drag "$screen" $((image_left + x1)) $((image_top + y1)) $((image_left + x2)) $((image_top + y2))
  sleep 0.3
  click_control "$screen" back
  check "the first instance tapped, swiped and pressed BACK while it recorded" \
    eventually 20 ran_like "$shown" \
    "input tap $tx $ty"$'\n'"input swipe $x1 $y1 $x2 $y2 MS"$'\n'"input keyevent 4"
  ms=$(device_log_since runs "$shown" | awk '/^input swipe/ { print $NF }')
  for s in "${listed[@]:1}"; do
    check "$s, not selected, got nothing" ran_since "$s" ""
  done
  click_control "$screen" stop
  if dialog=$(eventually 15 file_dialog && file_dialog); then
    ok
    import -window "$dialog" "$artifacts/windows-macro-save.png" 2>/dev/null || true
    send_keys "$dialog" ctrl+a ctrl+c
    check "the save box suggests macro_YYYYMMDD_HHMMSS.txt" \
      eventually 5 eval '[[ "$(clipboard)" =~ ^macro_[0-9]{8}_[0-9]{6}\.txt$ ]]'
    xdotool type --delay 30 recorded
    xdotool key Return
    check "the save box closes" eventually 10 no_file_dialog
    expected="screen ${w0}x${h0}"$'\n'"wait N"$'\n'"tap $tx $ty"$'\n'"wait N"
    expected+=$'\n'"swipe $x1 $y1 $x2 $y2 $ms"$'\n'"wait N"$'\n'"key BACK"
    check "recorded.txt in the working folder holds the screen, the three actions and the waits" \
      eventually 10 macro_file_is "$expected"
  else
    bad "정지 asked for no file to save the macro in"
  fi

  step "screen window: the macro file played on all three, twice"
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  keys shift+End # all three again
  mark_logs
  xdotool mousemove --window "$screen" "$(row_control rounds)" "$row_middle" click 1
  xdotool key End BackSpace BackSpace BackSpace BackSpace 2
  click_control "$screen" play
  if dialog=$(eventually 15 file_dialog && file_dialog); then
    ok
    send_keys "$dialog" ctrl+a
    xdotool type --delay 30 recorded.txt
    xdotool key Return
    check "the open box closes" eventually 10 no_file_dialog
    for s in "${listed[@]}"; do
      expected="input tap $(at_scale "$s" "$tx" "$ty")"$'\n'
      expected+="input swipe $(at_scale "$s" "$x1" "$y1") $(at_scale "$s" "$x2" "$y2") $ms"$'\n'
      expected+="input keyevent 4"
      check "$s played it twice, in order, at its scale" \
        eventually 40 ran_since "$s" "$expected"$'\n'"$expected"
    done
    sleep 1 # time for a failure box to come up
    check "no failure box" no_dialog_named Tapdeck
  else
    bad "재생 asked for no macro file"
  fi
}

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
# screen, which the preview shows at its own size, centred under its row of
# controls (wider than the screen) between the letterbox bars; where it sits
# is read from the preview's pixels.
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
    main_to_the_left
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
      check "beside the main window, not over it" apart "$preview" "$main"
      check "the preview shows the image at its own size, centred under its row" \
        eventually 10 shows_at_own_size "$preview" 200 400
      check "the image is the device's screen, pixel for pixel" shows_card "$preview" 0 0
      check "the preview is as wide as its row of controls" \
        test "$view_width" = $((row_right + 1 + row_margin))
      xdotool mousemove --window "$preview" $((image_left + 37)) $((image_top + 121)) click 1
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
      xdotool mousemove --window "$preview" $((image_left + 150)) $((image_top + 300)) \
        click --repeat 2 --delay 80 1
      check "the double click tapped the device at 150 300" \
        eventually 30 log_has "$work/device-sized.log" $'\topen\tshell(,[^:]*)?:input tap 150 300$'
      check "no box came up" no_dialog_named Tapdeck
      send_keys "$preview" Escape
      check "Esc in the preview closes it" eventually 10 no_preview
      check "the main window is still there" has_main_window

      step "preview: 화면 보기 from the window menu opens it again, live"
      xdotool windowactivate --sync "$main" 2>/dev/null || true
      window_menu_preview
      check "화면 보기 opens the preview" eventually 15 has_preview
      check "on the same screen at its own size" \
        eventually 15 shows_at_own_size "$(preview_window)" 200 400
      check "live, the device's screen" eventually 10 shows_card "$(preview_window)" 0 0
      check "as raw frames asked of the device" log_has "$work/device-sized.log" $'\topen\texec:screencap$'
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

# --- The screen window on three instances of other sizes, whose pictures
# change after every input command: live frames, a drag, the keys, a text,
# and a macro recorded on one instance and played on all three. A point of
# the shown instance's w0 × h0 screen goes to one of w × h as
# round(x·w/w0), round(y·h/h0), halves up, kept on its screen.
step "screen window: three instances of other sizes, 화면 보기 on all three"
screen_sizes=(150x240 90x160 200x120)
stop_process "$instances_pid"
instances_pid=
if start_simulated_instances "$(IFS=,; echo "${screen_sizes[*]}")" --changing; then
  ok
  start_app
  if main=$(eventually 60 main_window && main_window); then
    ok
    main_to_the_left
    keys Return
    check "the three are listed" eventually 30 eval \
      '[ "$(grep -cF "	device" "$work/run/result.txt" 2>/dev/null)" = 3 ]'
    mapfile -t listed < <(grep -F "	device" "$work/run/result.txt" | cut -f1)
    shown=${listed[0]}
    read -r w0 h0 <<<"$(instance_size "$shown")"
    keys Tab Tab Down Home shift+End # all three; the focus stays in the list
    window_menu_preview
    if screen=$(eventually 15 has_window_titled "Tapdeck - 화면 ($shown)" &&
      window_titled "Tapdeck - 화면 ($shown)"); then
      ok
      screen_steps
      send_keys "$screen" Escape
      check "Esc in the screen window closes it, with nothing recording or playing" \
        eventually 10 no_window_titled "Tapdeck - 화면 ($shown)"
    else
      bad "화면 보기 opened no screen window on the first instance"
    fi
    end_app
  else
    bad "no main window for the screen window session"
  fi
  for s in "${instances[@]}"; do
    timeout 10 adb disconnect "$s" >/dev/null 2>&1 || true
  done
else
  bad "the three instances of other sizes did not come online"
fi
stop_process "$instances_pid"
instances_pid=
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
  main_to_the_left
  window_menu_preview
  if preview=$(eventually 15 has_preview && preview_window); then
    ok
    import -window "$preview" "$artifacts/windows-preview-nothing-captured.png" 2>/dev/null || true
    check "beside the main window, not over it" apart "$preview" "$main"
    check "the size of its line and its row, not of a screen" sized_for_its_row "$preview"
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
