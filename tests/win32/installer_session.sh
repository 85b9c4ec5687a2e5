#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix of its own, as a user
# meets it: an older version installed silently with the desktop shortcut,
# then this version silently over it; what lands where is read back from the
# disk, the registry and the shortcut itself (through the shell's
# IShellLinkW, by shortcut_info.exe); the program started from its
# Start-menu shortcut finds the stand-in adb.exe in the SDK's per-user
# folder and lists, taps and captures a simulated device into its working
# folder; the uninstall entry's quiet command has removed everything but
# that folder by the time it returns.
#
# Usage: installer_session.sh WINE SETUP_EXE STAGE_DIR SHORTCUT_INFO_EXE QUIET_UNINSTALL_EXE
#          ADB_STANDIN_EXE WEB_HOST VERSION PUBLISHER NSIS_SCRIPT MAKENSIS [MAKENSIS ARGS...]
#   VERSION is the one the program shows; STAGE_DIR holds the files the
#   installer carries; MAKENSIS and its
#   arguments make an installer from NSIS_SCRIPT (here, an older version).
# Runs in the Wine environment of tools/lib/wine.sh (for the loader, the
# locale and the X display it was given); the prefix is its own. Without a
# display it starts its own Xvfb.
set -euo pipefail
wine=$1
setup=$(realpath "$2")
stage=$(realpath "$3")
shortcut_info=$(realpath "$4")
quiet_uninstall=$(realpath "$5")
standin=$(realpath "$6")
web_host=${7%/}
version=$8
publisher=$9
nsis_script=${10}
shift 10
makensis=("$@")
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tools/lib/wine.sh"
source "$root/tests/support/session.sh"

require_wine_environment installer_session.sh
if [ -z "${LOCPATH:-}" ]; then
  echo "installer_session.sh: run it in the Wine environment of tools/lib/wine.sh" >&2
  exit 2
fi
port=$(free_web_host_port installer_session.sh "$web_host") || exit $?
command -v adb >/dev/null || { echo "installer_session.sh: the Linux adb client is missing" >&2; exit 1; }

work=$(mktemp -d)
host_pid= sim_pid= wm_pid= own_display= fresh_wine=
export ANDROID_ADB_SERVER_PORT
ANDROID_ADB_SERVER_PORT=$(free_port)
cleanup() {
  [ -n "$fresh_wine" ] && wine_stop
  timeout 10 adb kill-server >/dev/null 2>&1 || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  stop_process "$host_pid"
  stop_process "$wm_pid"
  [ -n "$own_display" ] && stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb_unless_given

# --- A fresh prefix with its own server and a private home.
step "a fresh Wine prefix"
fresh_wine=1
wine_start_fresh "$work" || exit 1
wine=$WINELOADER

# The Windows path of a folder named by a variable, and its Unix path.
windows_folder() { "$wine" cmd.exe /c echo "%$1%" </dev/null 2>/dev/null | tr -d '\r'; }
unix_path() { "$wine" winepath -u "$1" </dev/null 2>/dev/null | tr -d '\r'; }
profile=$(windows_folder USERPROFILE)
local_app_data=$(windows_folder LOCALAPPDATA)
app_data=$(windows_folder APPDATA)
install_dir="$local_app_data\\Programs\\Tapdeck"
work_folder="$profile\\Tapdeck"
start_menu_link="$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\Tapdeck.lnk"
desktop_link="$profile\\Desktop\\Tapdeck.lnk"
install_dir_u=$(unix_path "$install_dir")
work_folder_u=$(unix_path "$work_folder")
start_menu_link_u=$(unix_path "$start_menu_link")
desktop_link_u=$(unix_path "$desktop_link")
if [ -z "$install_dir_u" ] || [ -z "$work_folder_u" ]; then
  echo "installer_session.sh: the prefix's folders are unknown (profile '$profile')" >&2
  exit 1
fi

# adb where a Windows user with the SDK has it: the per-user SDK folder.
sdk_tools=$(unix_path "$local_app_data\\Android\\Sdk\\platform-tools")
mkdir -p "$sdk_tools"
cp "$standin" "$sdk_tools/adb.exe"

# Every file and folder of the prefix's drive and the private home, but
# Windows' own folder and the temporary ones (an uninstaller runs from a
# copy there that Windows deletes at the next start).
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -name Temp -prune -o -print)
  (cd "$HOME" && find . -print | sed 's#^#home:#')
}
snapshot | sort >"$work/before.txt"

# The uninstall entry as NAME=VALUE lines (REG_SZ unescaped, DWORD in
# decimal); empty when there is none.
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tapdeck'
uninstall_entry() {
  local out="$WINEPREFIX/drive_c/windows/temp/tapdeck-uninstall.reg"
  rm -f "$out"
  "$wine" reg export "$uninstall_key" 'C:\windows\temp\tapdeck-uninstall.reg' /y \
    </dev/null >/dev/null 2>&1 || true
  [ -f "$out" ] || return 0
  iconv -f UTF-16 -t UTF-8 "$out" | python3 -c '
import re, sys
for line in sys.stdin:
    line = line.strip()
    m = re.fullmatch(r"\"(.+?)\"=\"(.*)\"", line)
    if m:
        print(m.group(1) + "=" + re.sub(r"\\(.)", r"\1", m.group(2)))
        continue
    m = re.fullmatch(r"\"(.+?)\"=dword:([0-9a-fA-F]{8})", line)
    if m:
        print(m.group(1) + "=" + str(int(m.group(2), 16)))
'
  rm -f "$out"
}
entry_value() { sed -n "s/^$1=//p" "$work/entry.txt"; }
uninstall_entries() {
  "$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' </dev/null 2>/dev/null |
    tr -d '\r' | grep -ci 'Uninstall\\tapdeck' || true
}
# What the shortcut at Windows path $1 holds, as key=value lines in $2.
read_shortcut() {
  local out="$WINEPREFIX/drive_c/windows/temp/tapdeck-shortcut.txt"
  rm -f "$out"
  "$wine" "$shortcut_info" "$1" 'C:\windows\temp\tapdeck-shortcut.txt' </dev/null >/dev/null 2>&1 &&
    mv "$out" "$2"
}
shortcut_value() { sed -n "s/^$1=//p" "$2"; }
# Windows paths compare without regard to case.
same_path() { [ "${1,,}" = "${2,,}" ]; }

# --- An older version, silently, with the desktop shortcut.
step "an older version installed silently with /DESKTOP"
old_version=0.9.0
if "${makensis[@]}" -DTAPDECK_VERSION=$old_version -DTAPDECK_FILE_VERSION=$old_version.0 \
  "-DTAPDECK_OUTFILE=$work/old-setup.exe" "$nsis_script" >"$work/makensis.log" 2>&1; then
  ok
  "$wine" "$work/old-setup.exe" /S /DESKTOP </dev/null >"$work/old-setup.log" 2>&1 || true
  uninstall_entry >"$work/entry.txt"
  check "the uninstall entry names the older version" test "$(entry_value DisplayVersion)" = "$old_version"
  check "the desktop shortcut is there" test -f "$desktop_link_u"
else
  bad "makensis did not make the older installer"
  cat "$work/makensis.log" >&2
fi

# --- This version over it.
step "the installer names the program's version"
check "in its file name" test "$(basename "$setup")" = "Tapdeck-$version-setup.exe"
# The version information's strings are UTF-16, each name followed by its
# value.
product_version=$(strings -el "$setup" | grep -A1 -x ProductVersion | sed -n 2p)
check "as its product version (not '$product_version')" test "$product_version" = "$version"

step "this version installed silently over it"
status=0
"$wine" "$setup" /S </dev/null >"$work/setup.log" 2>&1 || status=$?
check "the installer ended with status 0 (not $status)" test "$status" = 0
check "the program file is the one the installer carries" \
  cmp -s "$install_dir_u/Tapdeck.exe" "$stage/Tapdeck.exe"
check "the readme is beside it" cmp -s "$install_dir_u/readme-ko.txt" "$stage/readme-ko.txt"
check "the uninstaller is beside it" test -f "$install_dir_u/uninstall.exe"
snapshot | sort >"$work/installed.txt"
check "the working folder was made, empty" eval '[ -d "$work_folder_u" ] && [ -z "$(ls -A "$work_folder_u")" ]'

uninstall_entry >"$work/entry.txt"
check "one uninstall entry" test "$(uninstall_entries)" = 1
check "its name" test "$(entry_value DisplayName)" = Tapdeck
check "its version is this one" test "$(entry_value DisplayVersion)" = "$version"
check "its publisher" test "$(entry_value Publisher)" = "$publisher"
check "its icon is the program's" same_path "$(entry_value DisplayIcon)" "$install_dir\\Tapdeck.exe,0"
check "its folder" same_path "$(entry_value InstallLocation)" "$install_dir"
check "its uninstaller" same_path "$(entry_value UninstallString)" "\"$install_dir\\uninstall.exe\""
quiet_runs_in_place() {
  grep -qiF "$install_dir\\uninstall.exe\" /S _?=$install_dir" <<<"$(entry_value QuietUninstallString)"
}
check "its quiet uninstall command runs the uninstaller in place (_?=)" quiet_runs_in_place
# Windows shows the size in KiB; the folder's files, rounded up each.
size_kib=$(cd "$install_dir_u" && stat -c %s -- * | awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
entry_size=$(entry_value EstimatedSize)
check "its size is the folder's ($size_kib KiB; the entry says ${entry_size:-nothing})" \
  eval '[ -n "$entry_size" ] && [ "$((entry_size - size_kib))" -ge -2 ] && [ "$((entry_size - size_kib))" -le 2 ]'
check "the older version's desktop shortcut went with it" test ! -e "$desktop_link_u"

if read_shortcut "$start_menu_link" "$work/start-menu.txt"; then
  ok
  check "the Start-menu shortcut starts the installed program" \
    same_path "$(shortcut_value target "$work/start-menu.txt")" "$install_dir\\Tapdeck.exe"
  check "in the user's working folder" \
    same_path "$(shortcut_value folder "$work/start-menu.txt")" "$work_folder"
  check "with no arguments" test -z "$(shortcut_value arguments "$work/start-menu.txt")"
  check "with the program's icon" \
    same_path "$(shortcut_value icon "$work/start-menu.txt")" "$install_dir\\Tapdeck.exe"
else
  bad "no Start-menu shortcut could be read at $start_menu_link"
fi

# --- The program as its shortcut starts it.
step "the program started from its shortcut"
sed '/<keybind key="A-space">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$work/rc.xml"
if ! wm_running; then
  openbox --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  eventually 30 wm_running || { echo "the window manager did not start" >&2; exit 1; }
fi
start_web_host "$port" "$work/host.log" "$work/host.out" || { echo "web host did not start on port $port" >&2; exit 1; }
host_pid=$WEB_HOST_PID
start_simulated_device || exit 1
# The shell opens the shortcut: its target in its working folder.
"$wine" start /unix "$start_menu_link_u" </dev/null >"$work/app.log" 2>&1 || true
if main=$(eventually 120 main_window && main_window); then
  ok
  keys Return
  check "result.txt in the working folder lists the device" \
    eventually 30 file_has "$work_folder_u/result.txt" "$serial"
  keys Tab Tab Down                      # the list
  keys Tab Tab Tab Tab 1 0 0 Tab 2 0 0   # past 복사, 클릭 and 캡쳐 to X
  keys shift+Tab shift+Tab shift+Tab space
  check "the device was tapped at 100 200" \
    eventually 30 log_has "$work/device.log" $'\topen\tshell(,[^:]*)?:input tap 100 200$'
  keys Tab space
  check "screen.bmp in the working folder is the device's screen" \
    eventually 60 same_file "$work_folder_u/screen.bmp" "$work/served.png"
  keys Escape
  check "Esc closes the capture's preview first" eventually 10 no_window_titled "Tapdeck - 화면"
  check "and the program runs on" has_main_window
  keys Escape
  check "the next Esc ends the program" eventually 20 no_main_window
else
  bad "no main window titled Tapdeck"
  cat "$work/app.log" >&2
fi

# --- Silent uninstall, as a deployment tool runs the uninstall entry's quiet
# command: the whole line as a new process's command line, then a wait for
# that process.
step "silent uninstall by the entry's quiet command"
status=0
"$wine" "$quiet_uninstall" Tapdeck </dev/null >"$work/uninstall.log" 2>&1 || status=$?
check "the command ended with status 0 (not $status)" test "$status" = 0
# Checked at once: the command returns only when it is done.
check "the program folder is gone when the command returns" test ! -e "$install_dir_u"
check "the Start-menu shortcut is gone" test ! -e "$start_menu_link_u"
uninstall_entry >"$work/entry.txt"
check "the uninstall entry is gone" test ! -s "$work/entry.txt"
check "the working folder keeps the user's files" \
  eval '[ -f "$work_folder_u/result.txt" ] && [ -f "$work_folder_u/screen.bmp" ]'
snapshot | sort >"$work/after.txt"
# What the installer added may stay only where it is the user's folder;
# what the program's run added beside it (the user's files, the web cache)
# is not the uninstaller's.
work_folder_rel="./$(realpath --relative-to="$WINEPREFIX/drive_c" "$work_folder_u")"
comm -13 "$work/before.txt" "$work/installed.txt" >"$work/installed-new.txt"
comm -12 "$work/installed-new.txt" "$work/after.txt" >"$work/left.txt"
comm -23 "$work/before.txt" "$work/after.txt" >"$work/removed.txt"
check "of what the installer added only the working folder is left" \
  test "$(cat "$work/left.txt")" = "$work_folder_rel"
check "nothing that was there before went" test ! -s "$work/removed.txt"

if [ "$failed" -gt 0 ]; then
  echo "left of what the installer added:" >&2
  cat "$work/left.txt" >&2
  echo "removed since the start:" >&2
  cat "$work/removed.txt" >&2
fi
report_checks installer_session
