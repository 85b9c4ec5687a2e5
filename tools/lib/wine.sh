# Wine for the Windows build's tests (sourced): a private prefix in the build
# folder, a Korean locale so that Wine's ANSI code page is 949 as on a Korean
# Windows, and one persistent wineserver for the whole run (without it every
# Wine start waits for the previous server to time out, about 3 s a test).
#
#   with_wine BUILD_DIR COMMAND...   runs COMMAND (a function too) in a
#                                    subshell with Wine set up, stops it after
#   wine_start BUILD_DIR / wine_stop for callers that keep their own trap
#
# Run directly, it wraps one command:
#   bash tools/lib/wine.sh build-win ctest --test-dir build-win
#
# Wine's output always goes to files, never into a pipe: the services that the
# first Wine process starts inherit its standard output and error and keep
# them open as long as the server lives, so a reader of that pipe would wait
# for the end of the run. wine_start therefore starts the services itself,
# with files as their output, before anything reads a Wine program's output.

# The Wine loader and server, the 64-bit ones Debian's wine64 installs.
wine_loader() {
  if [ -x /usr/lib/wine/wine64 ]; then
    echo /usr/lib/wine/wine64
  else
    command -v wine64 || command -v wine
  fi
}

wine_server() {
  if [ -x /usr/lib/wine/wineserver ]; then
    echo /usr/lib/wine/wineserver
  else
    command -v wineserver
  fi
}

# Exports the Wine environment for BUILD_DIR, makes the prefix and the locale
# when they are missing, and starts the server and Wine's services.
wine_start() {
  local dir
  dir=$(mkdir -p "$1" && cd "$1" && pwd) || return 1
  local loader server
  loader=$(wine_loader) || {
    echo "wine.sh: no Wine found (Debian: wine64)" >&2
    return 1
  }
  server=$(wine_server) || {
    echo "wine.sh: no wineserver found" >&2
    return 1
  }

  export WINEPREFIX="$dir/wine/prefix"
  export WINEARCH=win64
  export WINEDEBUG=-all
  # No .NET or HTML engine to offer to download (none is installed or
  # wanted), and no menu entries or file associations written to the
  # desktop's folders.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINELOADER="$loader"
  export WINESERVER="$server"
  mkdir -p "$dir/wine/logs"
  WINE_LOGS="$dir/wine/logs"

  # Debian ships the Korean locale as source only; compile a private copy.
  local locales="$dir/wine/locale"
  if [ ! -f "$locales/ko_KR.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$locales"
    if ! localedef -i ko_KR -f UTF-8 "$locales/ko_KR.UTF-8" >"$WINE_LOGS/localedef.log" 2>&1; then
      echo "wine.sh: localedef ko_KR.UTF-8 failed (Debian: locales):" >&2
      cat "$WINE_LOGS/localedef.log" >&2
      return 1
    fi
  fi
  export LOCPATH="$locales"
  # This shell itself does not see the new LOCPATH and would warn that it
  # cannot switch; the programs it starts can.
  export LC_ALL=ko_KR.UTF-8 2>/dev/null

  # The server runs in the prefix folder, so that must exist first; Wine
  # fills an empty one.
  mkdir -p "$WINEPREFIX"

  # A server left by an interrupted run would refuse the new one.
  wine_stop
  "$WINESERVER" -p </dev/null >"$WINE_LOGS/wineserver.log" 2>&1 || {
    echo "wine.sh: wineserver did not start; see $WINE_LOGS/wineserver.log" >&2
    return 1
  }
  # The first Wine program of the run boots the prefix by itself (making it
  # on the first run, about 10 s) and starts the services, so a trivial one
  # does. Starting wineboot by hand would boot twice: the second service
  # manager leaves COM's RpcSs service unable to start, and every COM call
  # that needs it waits seconds in vain. A failed start is tried once more
  # with Wine's error messages on, so that the log says why.
  local boot=(cmd.exe /c exit 0)
  : >"$WINE_LOGS/wineboot.log"
  local status=0
  "$WINELOADER" "${boot[@]}" </dev/null >>"$WINE_LOGS/wineboot.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "wine.sh: the first Wine start ended with $status; once more with error messages on" |
      tee -a "$WINE_LOGS/wineboot.log" >&2
    status=0
    WINEDEBUG=err+all,fixme-all "$WINELOADER" "${boot[@]}" </dev/null \
      >>"$WINE_LOGS/wineboot.log" 2>&1 || status=$?
  fi
  if [ "$status" -ne 0 ]; then
    echo "wine.sh: the first Wine start ended with $status:" >&2
    cat "$WINE_LOGS/wineboot.log" >&2
    wine_stop
    return 1
  fi
}

# A prefix of its own, under DIR, for a test that changes one (installs into
# it, sets its DPI), started like wine_start's; run inside the Wine
# environment of a build, whose compiled locale it copies. HOME becomes
# DIR/home: Wine links the user's desktop and documents to $HOME. The caller
# ends it with wine_stop.
wine_start_fresh() { # wine_start_fresh DIR
  local dir=$1
  if [ -z "${LOCPATH:-}" ] || [ ! -d "$LOCPATH/ko_KR.UTF-8" ]; then
    echo "wine.sh: wine_start_fresh needs the Wine environment of a build" >&2
    return 1
  fi
  mkdir -p "$dir/wine/locale" "$dir/home" || return 1
  cp -r "$LOCPATH/ko_KR.UTF-8" "$dir/wine/locale/" || return 1
  export HOME="$dir/home"
  wine_start "$dir"
}

# Stops the server of this prefix and, with it, every Wine process in it.
wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && [ -n "${WINESERVER:-}" ] || return 0
  "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
  "$WINESERVER" -w </dev/null >/dev/null 2>&1 || true
}

with_wine() { # with_wine BUILD_DIR COMMAND...
  local dir=$1
  shift
  (
    trap wine_stop EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    wine_start "$dir" || exit 1
    "$@"
  )
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  if [ "$#" -lt 2 ]; then
    echo "usage: $0 BUILD_DIR COMMAND..." >&2
    exit 2
  fi
  with_wine "$@"
fi
