#!/usr/bin/env bash
# What a lab gets: `cpack` makes the installer and the zip from the build;
# the installer, run silently under Wine, puts both programs, the README and
# the Start-menu shortcuts in place, and its uninstaller takes them away.
set -uo pipefail
build=$1
here=$(dirname "$0")
out=$build/installer-test
rm -rf "$out"
(cd "$build" && cpack -G "NSIS;ZIP" -B "$out" >"$out.log" 2>&1) || { cat "$out.log"; echo "cpack failed"; exit 1; }
installer=$(ls "$out"/bubbletrace-*-windows-x64.exe)
zip=$(ls "$out"/bubbletrace-*-windows-x64.zip)
status=0
check() { if eval "$1"; then :; else echo "FAILED: $2"; status=1; fi; }

in_zip=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
check '[ "$in_zip" = "README.txt bubblesort.exe bubbletrace.exe" ]' "the zip holds: $in_zip"

drive_c=$WINEPREFIX/drive_c
target=$drive_c/bubbletrace-test
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/bubbletrace"
rm -rf "$target" "$menu"
bash "$here/wine_session.sh" run "$installer" /S '/D=C:\bubbletrace-test' >/dev/null
for f in bubbletrace.exe bubblesort.exe README.txt Uninstall.exe; do
  check '[ -f "$target/$f" ]' "not installed: $f"
done
check 'cmp -s "$target/bubbletrace.exe" "$build/programs/bubbletrace.exe"' "the installed bubbletrace.exe is not the built one"
for link in bubbletrace.lnk bubblesort.lnk; do
  check '[ -f "$menu/$link" ]' "no Start-menu shortcut $link"
done
# The shortcut starts the program through cmd, which waits for Enter after
# a run that did not end normally.
check 'strings -el "$menu/bubbletrace.lnk" | grep -q "Tekan Enter untuk menutup jendela ini."' "the shortcut does not keep the window open"

# The shortcut's command, run in a console: the window stays after an error
# until Enter, and closes after a normal end.
strings -el "$menu/bubblesort.lnk" | sed -n 's|^.*\(/c .*\)$|\1|p' | head -n 1 >"$out/shortcut-arguments"
programs=$build/programs
result=$(bash "$here/wine_session.sh" run "$programs/driver.exe" "$programs" shortcut "$out/shortcut-arguments")
echo "$result"
check 'grep -q "^2 passed, 0 failed" <<<"$result"' "the shortcut's console"

# In place (_?=), so that the uninstaller's end is the end of the wine call.
bash "$here/wine_session.sh" run 'C:\bubbletrace-test\Uninstall.exe' /S '_?=C:\bubbletrace-test' >/dev/null
for f in bubbletrace.exe bubblesort.exe README.txt; do
  check '[ ! -e "$target/$f" ]' "left after uninstalling: $f"
done
check '[ ! -e "$menu" ]' "Start-menu folder left after uninstalling"
rm -rf "$target"
[ $status -eq 0 ] && echo "1 passed, 0 failed"
exit $status
