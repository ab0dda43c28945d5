#!/usr/bin/env bash
# The Windows edition's figures beside the Linux program's, in one run:
# bubbletrace with count 12 on the classic path (the one Wine takes), the
# console calls the whole run makes (from Wine's relay log) and the time from
# the direction answer to the final wait under Wine; then the Linux program
# in a pseudo-terminal (bench/run.sh), whose encoder and flushes the escape
# path shares: its write calls are the escape path's WriteConsoleW calls.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/windows
cd "$root"
cmake --preset windows >/dev/null
cmake --build --preset windows -j2 --target bubbletrace driver >/dev/null

export WINEPREFIX=$build/wineprefix WINEDLLOVERRIDES=mscoree,mshtml=
unset DISPLAY WAYLAND_DISPLAY
session=$root/tests/windows/wine_session.sh
bash "$session" start
trap 'bash "$session" stop' EXIT
log=$(mktemp)
trap 'rm -f "$log"; bash "$session" stop' EXIT

programs=$build/programs
figures=$(WINEDEBUG=-all bash "$session" run "$programs/driver.exe" "$programs" bench)
grep -q '^1 passed' <<<"$figures" || { echo "$figures"; exit 1; }
ms=$(sed -n 's/^bench-direction-to-final-wait-ms //p' <<<"$figures")

# Once more with the relay log, for the count: the calls of the program's
# own code (return address in its image) to the console functions.
WINEDEBUG=+relay bash "$session" run "$programs/driver.exe" "$programs" bench >"$log" 2>&1 || true
thread=$(sed -n 's/^bench-thread //p' "$log" | head -n 1)
echo "Windows console edition under Wine: bubbletrace, count 12, 80x2000 buffer, answers typed:"
grep -a "^$thread:Call KERNEL32\.[A-Za-z]*Console[A-Za-z]*(.*ret=0*14" "$log" |
  sed 's/.*KERNEL32\.\([A-Za-z]*\)(.*/\1/' | sort | uniq -c | sort -rn |
  awk '{ total += $1; printf "  %-32s %6d\n", $2, $1 } END { printf "  %-32s %6d\n", "console calls in all", total }'
echo "  direction answer to the final wait  $ms ms (median of 7)"
echo
echo "Escape path (Windows Terminal, the console of Windows 10 and 11; Wine can't show it):"
echo "  one WriteConsoleW and one GetConsoleScreenBufferInfo a flush: as many flushes"
echo "  as the Linux program's write calls below, besides a dozen calls to start and end"
echo
echo "Linux, in a pseudo-terminal:"
[ "${1:-}" = --windows-only ] || sh "$root/bench/run.sh"
