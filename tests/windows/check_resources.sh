#!/usr/bin/env bash
# Every program carries the generator's icon as icon group 500 with icon 1, a
# version resource with the product's name, and import nothing but the
# system's DLLs (the C and C++ runtimes are inside).
set -euo pipefail
dir=$1
icon=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
for program in bubbletrace bubblesort bubblequiz; do
  exe=$dir/$program.exe
  list=$(wrestool -l "$exe")
  for want in "--type=14 --name=500" "--type=3 --name=1 " "--type=16 --name=1 "; do
    grep -q -- "$want" <<<"$list" || { echo "$program: no resource $want in:"; echo "$list"; status=1; }
  done
  # Icon 1 is the image of the generator's one-image icon file, behind its
  # 6-byte header and 16-byte directory entry.
  wrestool -x --raw --type=3 --name=1 "$exe" >"$tmp/$program.image"
  tail -c +23 "$icon" | cmp -s - "$tmp/$program.image" || { echo "$program: its icon is not the generator's"; status=1; }
  wrestool -x --raw --type=16 "$exe" | tr -d '\0' >"$tmp/version"
  for want in "ProductName" "bubbletrace" "FileDescription" "$program:" "1.0.0"; do
    grep -q -- "$want" "$tmp/version" || { echo "$program: version resource lacks $want"; status=1; }
  done
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
  [ "$dlls" = "kernel32.dll msvcrt.dll " ] || { echo "$program imports: $dlls"; status=1; }
done
[ $status -eq 0 ] && echo "3 passed, 0 failed"
exit $status
