#!/usr/bin/env bash
# Both dialogs at the display scales most laptops use, under Wine: in a fresh
# prefix whose DPI (HKCU\Control Panel\Desktop\LogPixels) is set to 96, 144
# and 192 in turn, the Windows backend's fit test runs (every control's text
# measured against its control) and reports the main window's size, which
# must grow by the DPI's factor within a few pixels.
# Usage: display_scale.sh WINE WIN32_TESTS_EXE
# Runs in the Wine environment of tools/lib/wine.sh (its locale and X
# display); the prefix is its own. Without a display it starts its own Xvfb.
set -euo pipefail
wine=$1
tests_exe=$(realpath "$2")
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tools/lib/wine.sh"
source "$root/tests/support/session.sh"

require_wine_environment display_scale.sh

work=$(mktemp -d)
own_display= fresh_wine=
cleanup() {
  [ -n "$fresh_wine" ] && wine_stop
  [ -n "$own_display" ] && stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb_unless_given
fresh_wine=1
wine_start_fresh "$work" || exit 1
wine=$WINELOADER

report="$work/sizes.txt"
: >"$report"
report_windows=$("$wine" winepath -w "$report" </dev/null 2>/dev/null | tr -d '\r')

for dpi in 96 144 192; do
  echo "-- $dpi DPI"
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >"$work/reg-$dpi.log" 2>&1
  status=0
  TAPDECK_SCALE_REPORT="$report_windows" "$wine" "$tests_exe" \
    --gtest_filter=DisplayScaleTest.EveryTextFitsItsControlInBothDialogs \
    </dev/null >"$work/fit-$dpi.log" 2>&1 || status=$?
  if [ "$status" = 0 ] && grep -q '^\[  PASSED  \] 1 test' "$work/fit-$dpi.log"; then
    ok
  else
    bad "at $dpi DPI a text does not fit its control (status $status)"
    grep -E 'Failure|is [0-9]+ (wide|high)|Expected|actual' "$work/fit-$dpi.log" >&2 || true
  fi
  line=$(tail -n 1 "$report" | tr -d '\r')
  check "the program ran at $dpi DPI (it reported '${line%% *}')" test "${line%% *}" = "$dpi"
done

# "DPI WIDTH HEIGHT CLIENT-WIDTH CLIENT-HEIGHT" lines, as the C run time
# wrote them (CR LF).
mapfile -t sizes < <(tr -d '\r' <"$report" | grep -E '^[0-9]+( [0-9]+){4}$')
# $1 within $3 pixels of $2 scaled from 96 to $4 DPI.
scaled_within() {
  local expected=$((($2 * $4 + 48) / 96))
  [ "$1" -ge $((expected - $3)) ] && [ "$1" -le $((expected + $3)) ]
}
if [ "${#sizes[@]}" = 3 ]; then
  read -r _ width height client_width client_height <<<"${sizes[0]}"
  for entry in "${sizes[@]:1}"; do
    read -r dpi w h cw ch <<<"$entry"
    echo "at $dpi DPI: window ${w}x$h, client ${cw}x$ch (at 96: ${width}x$height, ${client_width}x$client_height)"
    # The client area is the layout's, scaled in a straight line. The frame
    # around it is the system's: Wine keeps its 3-pixel border at every DPI
    # and grows the caption with its font, which leaves the window up to 4
    # pixels short for each 100 % of scale (7 at 200 %).
    check "at $dpi DPI the client width grows by the factor" scaled_within "$cw" "$client_width" 2 "$dpi"
    check "at $dpi DPI the client height grows by the factor" scaled_within "$ch" "$client_height" 2 "$dpi"
    check "at $dpi DPI the window width grows by the factor" scaled_within "$w" "$width" $((4 * dpi / 96)) "$dpi"
    check "at $dpi DPI the window height grows by the factor" scaled_within "$h" "$height" $((4 * dpi / 96)) "$dpi"
  done
else
  bad "the sizes of three runs were not all reported: $(tr -d '\r' <"$report" | paste -sd';')"
fi
report_checks display_scale
