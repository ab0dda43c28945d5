#!/usr/bin/env bash
# One Wine session for the Windows tests, as CTest's fixture runs it:
#   wine_session.sh start        the prefix (made once) and a wineserver that stays
#   wine_session.sh run EXE ARG  a Windows program in that session, its
#                                output and exit status passed on
#   wine_session.sh stop         the wineserver ends
# WINEPREFIX comes from the test's environment; no terminal and no display
# are needed.
set -uo pipefail
: "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
unset DISPLAY WAYLAND_DISPLAY

# A Unix path as Wine's drive Z: names it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

case "$1" in
  start)
    # Persistent until stop: every test after this one runs in the same
    # session, without a start-up of Wine of its own.
    mkdir -p "$WINEPREFIX"
    setsid wineserver -p </dev/null >/dev/null 2>&1
    [ -f "$WINEPREFIX/system.reg" ] || echo "making the Wine prefix $WINEPREFIX"
    # Also with a prefix made before: the session's services start here, not
    # under the first test.
    setsid wineboot -i </dev/null >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
    exit 0
    ;;
  stop)
    wineserver -k 2>/dev/null
    exit 0
    ;;
  run)
    shift
    exe=$1
    shift
    args=()
    for a in "$@"; do
      if [[ $a == /* && -e $a ]]; then args+=("$(winpath "$a")"); else args+=("$a"); fi
    done
    wine "$exe" "${args[@]}" </dev/null 2>&1 | tr -d '\r'
    exit "${PIPESTATUS[0]}"
    ;;
esac
echo "usage: wine_session.sh start|run EXE ARGS...|stop" >&2
exit 2
