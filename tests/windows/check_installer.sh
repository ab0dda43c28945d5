#!/usr/bin/env bash
# What a lab gets: `cpack` makes the installer and the zip from the build;
# the installer, run silently under Wine, puts the programs, the README,
# the licence and the Start-menu shortcuts in place; a second install into
# another folder removes the first; the uninstaller leaves nothing behind,
# neither files nor registry keys.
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
session() { bash "$here/wine_session.sh" run "$@"; }

# The zip: the programs and two texts, each line of them ended by CR LF.
in_zip=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
check '[ "$in_zip" = "LICENSE.txt README.txt bubblequiz.exe bubblesort.exe bubbletrace.exe" ]' "the zip holds: $in_zip"
crlf_only='import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for n in z.namelist():
    if n.endswith(".txt"):
        t = z.read(n)
        if t.count(b"\n") == 0 or t.count(b"\n") != t.count(b"\r\n"): print(n)'
bare=$(python3 -c "$crlf_only" "$zip")
check '[ -z "$bare" ]' "lines without CR LF in: $bare"
check 'python3 -c "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.exit(b\"Permission is hereby granted\" not in z.read([n for n in z.namelist() if n.endswith(\"LICENSE.txt\")][0]))" "$zip"' \
  "the licence is not the licence text"

drive_c=$WINEPREFIX/drive_c
first=$drive_c/bubbletrace-test
second=$drive_c/bubbletrace-test2
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\bubbletrace'
rm -rf "$first" "$second" "$menu/Bubble Sort Trace.lnk" "$menu/Bubble Sort.lnk" "$menu/Bubble Sort Quiz.lnk"
session "$installer" /S '/D=C:\bubbletrace-test' >/dev/null
for f in bubbletrace.exe bubblesort.exe bubblequiz.exe README.txt LICENSE.txt Uninstall.exe; do
  check '[ -f "$first/$f" ]' "not installed: $f"
done
check 'cmp -s "$first/bubbletrace.exe" "$build/programs/bubbletrace.exe"' "the installed bubbletrace.exe is not the built one"
# Named as the Linux menu's entries, each starting its program itself.
for entry in "Bubble Sort Trace:bubbletrace" "Bubble Sort:bubblesort" "Bubble Sort Quiz:bubblequiz"; do
  link="$menu/${entry%%:*}.lnk"
  check '[ -f "$link" ]' "no Start-menu shortcut ${entry%%:*}"
  check 'strings -a "$link" | grep -qi "bubbletrace-test\\\\${entry#*:}.exe"' "the shortcut ${entry%%:*} does not start ${entry#*:}.exe"
  check '! strings -a -el "$link" | grep -qi "cmd"' "the shortcut ${entry%%:*} goes through cmd"
done

# A second install into another folder finds the first and removes it.
session "$installer" /S '/D=C:\bubbletrace-test2' >/dev/null
check '[ -f "$second/bubbletrace.exe" ] && [ -f "$second/Uninstall.exe" ]' "the second install is not in its folder"
check '[ ! -e "$first" ]' "the first install was left in its folder: $(ls "$first" 2>/dev/null | tr '\n' ' ')"
check 'strings -a "$menu/Bubble Sort.lnk" | grep -qi "bubbletrace-test2"' "the shortcut does not lead to the second install"
location=$(session reg query "$uninstall_key" /v InstallLocation 2>/dev/null | tr -d '\r')
check 'grep -qi "bubbletrace-test2" <<<"$location"' "the uninstaller registered is not the second's: $location"

# As the system runs it: the uninstaller copies itself away and removes the
# folder, itself included, after the wine call has returned; waited for.
session 'C:\bubbletrace-test2\Uninstall.exe' /S >/dev/null
for _ in $(seq 600); do [ -e "$second" ] || break; sleep 0.1; done
check '[ ! -e "$second" ]' "left after uninstalling: $(ls "$second" 2>/dev/null | tr '\n' ' ')"
check '[ ! -e "$menu/Bubble Sort Trace.lnk" ] && [ ! -e "$menu/Bubble Sort.lnk" ] && [ ! -e "$menu/Bubble Sort Quiz.lnk" ]' \
  "Start-menu shortcuts left after uninstalling"
for key in "$uninstall_key" 'HKLM\Software\The bubbletrace developers' \
           'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\bubbletrace'; do
  check '! session reg query "$key" >/dev/null 2>&1' "registry key left after uninstalling: $key"
done
rm -rf "$first" "$second"
[ $status -eq 0 ] && echo "1 passed, 0 failed"
exit $status
