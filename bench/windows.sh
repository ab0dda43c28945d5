#!/usr/bin/env bash
# The Windows edition's figures beside the Linux program's, in one run:
# bubbletrace with count 12 on the classic path (the one Wine takes) through
# bench/windows_bench.cpp, the time from the direction answer to the final
# wait under Wine and the console calls the whole run makes (from Wine's
# relay log); then the Linux program in a pseudo-terminal (bench/run.sh),
# whose encoder and flushes the escape path shares: its write calls are the
# escape path's WriteConsoleW calls. --windows-only leaves the Linux
# figures out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/windows
programs=$build/programs
cd "$root"
cmake --preset windows >/dev/null
cmake --build --preset windows -j2 --target windows_bench >/dev/null

export WINEPREFIX=$build/wineprefix WINEDLLOVERRIDES=mscoree,mshtml=
unset DISPLAY WAYLAND_DISPLAY
session=$root/tests/windows/wine_session.sh
log=$(mktemp)
trap 'rm -f "$log"; bash "$session" stop' EXIT
bash "$session" start

runs=7
figures=$(WINEDEBUG=-all bash "$session" run "$programs/windows_bench.exe" "$programs" $runs)
timing=$(sed -n 's/^bench-direction-to-final-wait-ms //p' <<<"$figures")
[ -n "$timing" ] || { echo "$figures"; exit 1; }

# One run more with the relay log, for the count: the calls to the console
# functions whose return address lies in the program's own image, from its
# ImageBase to ImageBase + SizeOfImage (Wine loads it at its ImageBase).
WINEDEBUG=+relay bash "$session" run "$programs/windows_bench.exe" "$programs" 1 >"$log" 2>&1 || true
thread=$(sed -n 's/^bench-thread //p' "$log" | head -n 1)
headers=$(x86_64-w64-mingw32-objdump -p "$programs/bubbletrace.exe")
image_base=$((16#$(sed -n 's/^ImageBase\s*\([0-9a-fA-F]*\)$/\1/p' <<<"$headers")))
image_end=$((image_base + 16#$(sed -n 's/^SizeOfImage\s*\([0-9a-fA-F]*\)$/\1/p' <<<"$headers")))
own_console_calls() {
  grep -a "^$thread:Call KERNEL32\.[A-Za-z]*Console[A-Za-z]*(.* ret=[0-9a-fA-F]*$" "$log" |
    sed 's/^[^.]*\.\([A-Za-z]*\)(.* ret=\([0-9a-fA-F]*\)$/\1 \2/' |
    while read -r name ret; do
      if (( 16#$ret >= image_base && 16#$ret < image_end )); then echo "$name"; fi
    done
}

echo "Windows console edition under Wine: bubbletrace, count 12, 80x2000 buffer, answers typed:"
own_console_calls | sort | uniq -c | sort -rn |
  awk '{ total += $1; printf "  %-32s %6d\n", $2, $1 } END { printf "  %-32s %6d\n", "console calls in all", total }'
echo "  direction answer to the final wait  $timing ms (median of $runs)"
echo
echo "Escape path (Windows Terminal, the console of Windows 10 and 11; Wine can't show it):"
echo "  one WriteConsoleW and one GetConsoleScreenBufferInfo a flush: as many flushes"
echo "  as the Linux program's write calls below, besides a dozen calls to start and end"
echo "  and one GetConsoleScreenBufferInfo every 200 ms while a key is awaited"
[ "${1:-}" = --windows-only ] && exit 0
echo
echo "Linux, in a pseudo-terminal:"
sh "$root/bench/run.sh"
