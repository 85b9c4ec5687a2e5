# What the shell-driven session tests look at on the X display and on disk
# (sourced after tools/lib/display.sh and checks.sh): windows by title and
# kind, the clipboard, files and logs. Keys go to the window whose id a test
# keeps in $main.

step() { echo "-- $*"; }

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
# free: a window manager still closing leaves its mark on the display.
stop_process() {
  local pid=$1 state
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || return 0
  for _ in {1..50}; do
    state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1) || true
    [ -z "$state" ] || [ "$state" = Z ] && break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
