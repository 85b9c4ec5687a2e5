#!/usr/bin/env bash
# The program as a user of a Debian desktop gets it: the build's Debian
# package installed with apt-get (which proves its dependencies), started the
# way the desktop's menu starts it (the desktop entry's Exec line, from the
# home folder) under a window manager, every button used, then the package
# removed. Judged only from outside: the package's fields and files, window
# titles and types, what the accessibility bus reads out (as a screen reader
# would), the X clipboard, the device's request log and the user's files.
# Installs and removes the package system-wide, so it needs root (or sudo
# without a password); otherwise, or when a tapdeck package is installed
# already, it is skipped (exit 77).
# Usage: installed_session.sh BUILD_DIR WEB_HOST_PORT
set -euo pipefail
build=$(cd "$1" && pwd)
port=$2
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tests/support/session.sh"

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
  else
    echo "installed_session: skipped: installing a package needs root or sudo without a password"
    exit 77
  fi
fi
if dpkg-query -W -f='${Status}' tapdeck 2>/dev/null | grep -q 'ok installed'; then
  echo "installed_session: skipped: a tapdeck package is installed already (apt-get remove tapdeck first)"
  exit 77
fi

work=$(mktemp -d)
chmod 755 "$work" # apt reads the package as its own user
artifacts="${TAPDECK_E2E_ARTIFACTS:-$work/artifacts}"
mkdir -p "$artifacts"
host_pid= sim_pid= app_pid= wm_pid= bus_pid= installed=
export ANDROID_ADB_SERVER_PORT
ANDROID_ADB_SERVER_PORT=$(free_port)
# The PATH a desktop session has: the program's adb is found there.
desktop_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
# A home of its own: the working folder is made there on first start.
export HOME="$work/home" XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_CACHE_HOME=
mkdir -p "$HOME"
folder="$HOME/Tapdeck"

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  timeout 10 adb kill-server >/dev/null 2>&1 || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  stop_process "$host_pid"
  stop_process "$wm_pid"
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  stop_xvfb || true
  if [ -n "$installed" ]; then
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get remove -y -q tapdeck >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

on_failure() { [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/installed-failure-$failed.png" 2>/dev/null || true; }
a11y() { /usr/bin/python3 "$root/tests/e2e/a11y_probe.py" "$@" 2>>"$work/a11y.log"; }

has_hangul() { LC_ALL=C.UTF-8 grep -qP '[\x{AC00}-\x{D7A3}]' <<<"$1"; }
package_file() { dpkg-deb -c "$deb" | awk '{print $NF}' | grep -qx "$1"; }
depends_on() { dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$1"; }
icon_is() { [ "$(identify -format '%wx%h' "/usr/share/icons/hicolor/$1/apps/tapdeck.png" 2>/dev/null)" = "$1" ]; }
gone() { [ ! -e "$1" ]; }
# The upper banner pane of window $1 is all white: a patch around its centre,
# which the layout puts at 72 % of the window's width and 39 % of its height.
pane_is_white() {
  local size darkest
  import -window "$1" "$work/main.png" 2>/dev/null || return 1
  size=$(identify -format '%w %h' "$work/main.png") || return 1
  read -r width height <<<"$size"
  darkest=$(convert "$work/main.png" -crop "40x20+$((width * 72 / 100 - 20))+$((height * 39 / 100 - 10))" \
    +repage -colorspace Gray -format '%[fx:minima]' info: 2>/dev/null)
  [ "$darkest" = 1 ]
}
pid_is_program() { [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = /usr/lib/tapdeck/Tapdeck ]; }
pid_runs_in() { [ "$(readlink "/proc/$1/cwd" 2>/dev/null)" = "$2" ]; }

# --- The package, as the build makes it.
step "cpack makes the Debian package"
check "the package target makes the Debian package alone" \
  grep -qx 'set(CPACK_GENERATOR "DEB")' "$build/CPackConfig.cmake"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  bad "cpack -G DEB failed"
  report_checks installed_session
  exit 1
fi
debs=("$work"/package/tapdeck_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  bad "expected one tapdeck_*.deb, found: ${debs[*]}"
  report_checks installed_session
  exit 1
fi
ok
deb=${debs[0]}
chmod 644 "$deb"
check "the package is named tapdeck" test "$(dpkg-deb -f "$deb" Package)" = tapdeck
for dependency in adb xclip fonts-noto-cjk qt6-translations-l10n qt6-qpa-plugins \
  libqt6webenginecore6-bin libqt6webengine6-data libqt6webenginewidgets6 libcurl4; do
  check "the package depends on $dependency" depends_on "$dependency"
done
for file in ./usr/lib/tapdeck/Tapdeck ./usr/bin/tapdeck ./usr/share/applications/tapdeck.desktop; do
  check "the package holds $file" package_file "$file"
done

step "apt-get installs it with its dependencies"
if (cd "$work/package" && DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q \
  "./$(basename "$deb")") >"$work/apt-install.log" 2>&1; then
  ok
else
  cat "$work/apt-install.log" >&2
  bad "apt-get install of the package failed"
fi
installed=1
check "dpkg has it installed" eval "dpkg-query -W -f='\${Status}' tapdeck | grep -q 'ok installed'"
entry=/usr/share/applications/tapdeck.desktop
check "the desktop entry is valid" desktop-file-validate "$entry"
check "the desktop entry has a Korean name" has_hangul "$(sed -n 's/^Name\[ko\]=//p' "$entry")"
check "the desktop entry names the icon" grep -qx 'Icon=tapdeck' "$entry"
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
  check "a ${size} icon is installed" icon_is "$size"
done
check "the icon is in the pixmaps folder too" test -s /usr/share/pixmaps/tapdeck.png
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n1)
check "the Exec line takes no arguments from the menu" test -n "$exec_line" -a "${exec_line//%/}" = "$exec_line"
read -ra exec_argv <<<"$exec_line"
check "the Exec line's command is the launcher on PATH" \
  test "$(PATH=$desktop_path command -v "${exec_argv[0]}")" = /usr/bin/tapdeck

# --- A desktop: X, a window manager that leaves Alt+Space to the program,
# a session bus with accessibility on, the web host and a device.
start_xvfb
sed '/<keybind key="A-space">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$work/rc.xml"
openbox --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
wm_pid=$!
eventually 15 wm_running || { echo "the window manager did not start" >&2; exit 1; }
start_accessibility_bus

start_host() {
  local status=0
  start_web_host "$port" "$work/host.log" "$work/host.out" || status=$?
  host_pid=$WEB_HOST_PID
  return "$status"
}
start_host || { echo "web host did not start on port $port" >&2; exit 1; }
start_simulated_device || exit 1
xclip -selection clipboard </dev/null 2>/dev/null || true # start from an empty clipboard

# As the menu does it: the Exec line's words, run from the home folder.
start_app() {
  (cd "$HOME" && PATH=$desktop_path exec "${exec_argv[@]}") >"$work/app.log" 2>&1 &
  app_pid=$!
}

# Waits for the About box, closes it with Esc and waits for it to go.
about_opens() {
  local about
  about=$(eventually 10 dialog_named "Tapdeck 정보" && dialog_named "Tapdeck 정보") || return 1
  import -window "$about" "$artifacts/installed-about.png" 2>/dev/null || true
  send_keys "$about" Escape
  eventually 10 no_dialog_named "Tapdeck 정보"
}

# --- A whole session.
step "start from the desktop entry"
check "no working folder before the first start" gone "$folder"
start_app
if ! main=$(eventually 60 main_window && main_window); then
  bad "no main window"
  cat "$work/app.log" >&2
  report_checks installed_session
  exit 1
fi
ok
check "the launcher made the working folder" test -d "$folder"
check "the installed program runs" pid_is_program "$app_pid"
check "it runs in the working folder" pid_runs_in "$app_pid" "$folder"
check "no warning at start" no_dialog_named Tapdeck
check "the banner pages were asked for" eventually 20 log_has "$work/host.log" 'banner_select_ar2'
check "the terminal stays quiet: no notes of the browser engine" \
  eval "! grep -q 'webenginecontext' '$work/app.log'"
import -window "$main" "$artifacts/installed-1-start.png" 2>/dev/null || true

step "목록 갱신 lists the device through the adb on PATH"
check "no adb.exe in the working folder" gone "$folder/adb.exe"
keys Return
check "result.txt in the working folder lists the device" \
  eventually 20 file_has "$folder/result.txt" "$serial"

step "복사"
keys Tab Tab Down
keys Tab space
check "the clipboard holds the serial" eventually 10 clipboard_is "$serial"

step "클릭 and 캡쳐"
keys Tab Tab Tab 1 0 0 Tab 2 0 0
keys shift+Tab shift+Tab shift+Tab space
check "the device was tapped at 100 200" \
  eventually 20 log_has "$work/device.log" $'\topen\tshell(,[^:]*)?:input tap 100 200$'
keys Tab space
check "screen.bmp in the working folder is the device's screen" \
  eventually 30 same_file "$folder/screen.bmp" "$work/served.png"

step "the About box: F1, Alt+Space, right-clicks on the face, labels, list and a button"
keys F1
check "F1 opens the About box" about_opens
keys alt+space
sleep 0.5
xdotool key a
check "Alt+Space, A opens the About box" about_opens
right_click_about() { # right_click_about WHAT MOUSEMOVE-ARGUMENTS...
  local what=$1
  shift
  xdotool mousemove "$@" click 3
  sleep 0.5
  xdotool key a
  check "a right-click on $what opens the window menu with the About item" about_opens
}
right_click_about "the face" --window "$main" 235 60 # between the list and the panes
for target in "label:실행 중인 앱플레이어" "label:버전 : " "list:" "push button:캡쳐"; do
  if xy=$(a11y where "${target%%:*}" "${target#*:}"); then
    right_click_about "the ${target%%:*} ${target#*:}" $xy
  else
    bad "the accessibility bus does not show the ${target%%:*} ${target#*:}"
  fi
done

step "the panes' right-click menu is Korean"
if pane=$(a11y where "document web" ""); then
  a11y focus 8 >"$work/menu.txt" &
  listener=$!
  eventually 10 grep -q '^ready' "$work/menu.txt" || true
  xdotool mousemove $pane click 3
  sleep 0.7
  xdotool key --delay 150 Down Down Down
  sleep 0.3
  xdotool key Escape
  wait "$listener" || true
  items=$(awk -F'\t' '$1 == "menu item" { print $2 }' "$work/menu.txt" | sort -u)
  printf '%s\n' "$items" >"$artifacts/installed-pane-menu.txt"
  check "the pane's menu items were read out" test -n "$items"
  check "the menu has 새로고침" grep -qx 새로고침 <<<"$items"
  check "no menu item is English" eval '! grep -qE "^(Back|Forward|Reload|Save page|View page source|Copy|Select all|Inspect)$" <<<"$items"'
  check "every menu item is Korean" eval '! LC_ALL=C.UTF-8 grep -qvP "[\x{AC00}-\x{D7A3}]" <<<"$items"'
else
  bad "the accessibility bus does not show a pane"
fi

step "종료 ends the program; the serial stays on the clipboard"
# By mouse: the focus is in a pane now, which keeps Esc for the page.
if xy=$(a11y where "push button" 종료); then
  xdotool mousemove $xy click 1
else
  bad "the accessibility bus does not show 종료"
fi
if wait_exit "$app_pid" 15; then
  ok
  wait "$app_pid" 2>/dev/null && ok || bad "the program did not end with status 0"
else
  bad "the process did not end"
fi
app_pid=
check "the copied serial outlives the program" eventually 5 clipboard_is "$serial"

# --- The web host down: the panes stay blank and white, no error page.
step "start with the web host down"
stop_process "$host_pid"
host_pid=
start_app
if warning=$(eventually 60 dialog_named Tapdeck && dialog_named Tapdeck); then
  ok
  send_keys "$warning" Return
  if main=$(eventually 30 main_window && main_window); then
    ok
    sleep 2 # the failed loads are over
    if pane=$(a11y where "document web" ""); then
      check "the pane is plain white" eventually 10 pane_is_white "$main"
      xclip -selection clipboard </dev/null 2>/dev/null || true
      xdotool mousemove $pane click 1
      sleep 0.5
      xdotool key ctrl+a
      sleep 0.3
      xdotool key ctrl+c
      sleep 1
      page=$(clipboard || true)
      printf '%s\n' "$page" >"$artifacts/installed-error-page.txt"
      check "the pane shows no error page" eval '! grep -q ERR_ <<<"$page"'
    else
      bad "the accessibility bus does not show a pane"
    fi
    import -window "$main" "$artifacts/installed-2-host-down.png" 2>/dev/null || true
    keys alt+F4 # the window manager's close
    check "Alt+F4 ends the program" wait_exit "$app_pid" 15
  else
    bad "no main window after the warning"
  fi
else
  bad "no warning with the web host down"
fi
app_pid=

# --- As root with the engine's sandbox on: the browser engine would refuse
# and end the program, so the panes show a note instead and the rest works.
if [ "$(id -u)" = 0 ]; then
  step "as root without QTWEBENGINE_DISABLE_SANDBOX"
  start_host || { echo "web host did not start on port $port" >&2; exit 1; }
  : >"$work/host.log"
  (cd "$HOME" && PATH=$desktop_path exec env -u QTWEBENGINE_DISABLE_SANDBOX "${exec_argv[@]}") \
    >"$work/app-root.log" 2>&1 &
  app_pid=$!
  if main=$(eventually 60 main_window && main_window); then
    ok
    check "the panes show the note" a11y where label "관리자(root)로 실행하면 배너를 보여 주지 않습니다."
    import -window "$main" "$artifacts/installed-3-root.png" 2>/dev/null || true
    rm -f "$folder/result.txt"
    keys Return
    check "목록 갱신 still lists the device" eventually 20 file_has "$folder/result.txt" "$serial"
    rm -f "$folder/screen.bmp"
    keys Tab Tab Down
    keys Tab Tab Tab Tab 3 0 Tab 4 0 # past 복사, 클릭 and 캡쳐 to X
    keys shift+Tab shift+Tab shift+Tab space
    check "클릭 still taps the device" \
      eventually 20 log_has "$work/device.log" $'\topen\tshell(,[^:]*)?:input tap 30 40$'
    keys Tab space
    check "캡쳐 still brings the device's screen" \
      eventually 30 same_file "$folder/screen.bmp" "$work/served.png"
    check "no banner page was asked for" eval "! grep -q banner_select '$work/host.log'"
    keys alt+F4
    check "Alt+F4 ends the program" wait_exit "$app_pid" 15
  else
    bad "no main window as root without the variable"
    cat "$work/app-root.log" >&2
  fi
  app_pid=
  stop_process "$host_pid"
  host_pid=
fi

# --- Removal.
step "apt-get remove takes it all away and leaves the user's files"
if DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get remove -y -q tapdeck \
  >"$work/apt-remove.log" 2>&1; then
  ok
  installed=
else
  cat "$work/apt-remove.log" >&2
  bad "apt-get remove failed"
fi
check "dpkg no longer has it" eval "! dpkg-query -W -f='\${Status}' tapdeck 2>/dev/null | grep -q 'ok installed'"
check "/usr/lib/tapdeck is gone" gone /usr/lib/tapdeck
check "/usr/bin/tapdeck is gone" gone /usr/bin/tapdeck
check "the desktop entry is gone" gone "$entry"
check "the icons are gone" test -z "$(find /usr/share/icons/hicolor -name tapdeck.png 2>/dev/null)"
check "the pixmaps icon is gone" gone /usr/share/pixmaps/tapdeck.png
check "the user's result.txt stays" test -f "$folder/result.txt"

report_checks installed_session
