#!/usr/bin/env bash
# A wrong answer's report names a place that addr2line turns into the
# source line of the count's statement, as the README tells users to do.
set -uo pipefail
dir=$1
src=$2
here=$(dirname "$0")
out=$(bash "$here/wine_session.sh" run "$dir/driver.exe" "$dir" report_place)
status=$?
echo "$out"
[ $status -eq 0 ] || exit 1
place=$(sed -n 's/^report-place \([0-9A-F]\{8\}\)$/\1/p' <<<"$out")
[ -n "$place" ] || { echo "no report place"; exit 1; }
exe=$dir/bubblesort.exe
base=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^ImageBase\s*\([0-9a-fA-F]*\)$/\1/p')
address=$(printf '0x%x' $((0x$base + 0x$place)))
line=$(x86_64-w64-mingw32-addr2line -i -e "$exe" "$address" | tail -n 1 | sed 's/ .*//')
echo "0x$place is $address: $line"
# The count's statement: from its read to the io_check after it.
first=$(grep -n 'n = read_int' "$src/sorting/frame.cpp" | head -n 1 | cut -d: -f1)
last=$(awk -v f="$first" 'NR >= f && /io_check\(\)/ { print NR; exit }' "$src/sorting/frame.cpp")
file=${line%:*}
number=${line##*:}
if [[ $file == */sorting/frame.cpp ]] && [ "$number" -ge "$first" ] && [ "$number" -le "$last" ]; then
  echo "1 passed, 0 failed"
  exit 0
fi
echo "expected sorting/frame.cpp:$first-$last"
exit 1
