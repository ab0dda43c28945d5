#!/usr/bin/env bash
# What a lab gets: `cpack` makes the installer and the zip from the build;
# the installer, run silently under Wine, puts the programs, the README,
# the licence and the Start-menu shortcuts in place; a second install into
# another folder removes the first; the uninstaller leaves nothing behind,
# neither files nor registry keys, nor the folders the install made above
# its own, unless they were there before or hold other files.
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
# As the system runs it: the uninstaller copies itself away (Un.exe in a
# temporary folder), and that copy may go on after the wine call has
# returned; waited for until no copy runs.
uninstaller_running() { ps -eo stat=,comm= | awk '$1 !~ /^Z/ && $2 == "Un.exe" { n++ } END { exit n == 0 }'; }
uninstall() {
  session "$1\\Uninstall.exe" /S >/dev/null
  for _ in $(seq 600); do uninstaller_running || break; sleep 0.1; done
}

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
school=$drive_c/SekolahUnggul
first=$school/BubbleSort
second=$drive_c/bubbletrace-test2
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\bubbletrace'
rm -rf "$school" "$second" "$menu/Bubble Sort Trace.lnk" "$menu/Bubble Sort.lnk" "$menu/Bubble Sort Quiz.lnk"
session "$installer" /S '/D=C:\SekolahUnggul\BubbleSort' >/dev/null
for f in bubbletrace.exe bubblesort.exe bubblequiz.exe README.txt LICENSE.txt Uninstall.exe; do
  check '[ -f "$first/$f" ]' "not installed: $f"
done
check 'cmp -s "$first/bubbletrace.exe" "$build/programs/bubbletrace.exe"' "the installed bubbletrace.exe is not the built one"
# Named as the Linux menu's entries, each starting its program itself.
for entry in "Bubble Sort Trace:bubbletrace" "Bubble Sort:bubblesort" "Bubble Sort Quiz:bubblequiz"; do
  link="$menu/${entry%%:*}.lnk"
  check '[ -f "$link" ]' "no Start-menu shortcut ${entry%%:*}"
  check 'strings -a "$link" | grep -qi "BubbleSort\\\\${entry#*:}.exe"' "the shortcut ${entry%%:*} does not start ${entry#*:}.exe"
  check '! strings -a -el "$link" | grep -qi "cmd"' "the shortcut ${entry%%:*} goes through cmd"
done

# A second install into another folder finds the first and removes it, and
# the folder the first made above its own.
session "$installer" /S '/D=C:\bubbletrace-test2' >/dev/null
check '[ -f "$second/bubbletrace.exe" ] && [ -f "$second/Uninstall.exe" ]' "the second install is not in its folder"
check '[ ! -e "$first" ]' "the first install was left in its folder: $(ls "$first" 2>/dev/null | tr '\n' ' ')"
check '[ ! -e "$school" ]' "the folder the first install made above its own was left"
check 'strings -a "$menu/Bubble Sort.lnk" | grep -qi "bubbletrace-test2"' "the shortcut does not lead to the second install"
location=$(session reg query "$uninstall_key" /v InstallLocation 2>/dev/null | tr -d '\r')
check 'grep -qi "bubbletrace-test2" <<<"$location"' "the uninstaller registered is not the second's: $location"

uninstall 'C:\bubbletrace-test2'
check '[ ! -e "$second" ]' "left after uninstalling: $(ls "$second" 2>/dev/null | tr '\n' ' ')"
check '[ ! -e "$menu/Bubble Sort Trace.lnk" ] && [ ! -e "$menu/Bubble Sort.lnk" ] && [ ! -e "$menu/Bubble Sort Quiz.lnk" ]' \
  "Start-menu shortcuts left after uninstalling"
for key in "$uninstall_key" 'HKLM\Software\The bubbletrace developers' \
           'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\bubbletrace'; do
  check '! session reg query "$key" >/dev/null 2>&1' "registry key left after uninstalling: $key"
done

# The folders an install made above its own go with the uninstall when they
# are empty; one that was there before, or one holding other files, stays.
for before_and_after in "made:gone" "there_before:empty" "other_files:kept"; do
  rm -rf "$school"
  [ "${before_and_after%:*}" = there_before ] && mkdir "$school"
  session "$installer" /S '/D=C:\SekolahUnggul\BubbleSort' >/dev/null
  [ "${before_and_after%:*}" = other_files ] && echo catatan >"$school/catatan.txt"
  uninstall 'C:\SekolahUnggul\BubbleSort'
  check '[ ! -e "$first" ]' "${before_and_after%:*}: the install folder was left"
  case ${before_and_after#*:} in
    gone) check '[ ! -e "$school" ]' "${before_and_after%:*}: C:\\SekolahUnggul was left" ;;
    empty) check '[ -d "$school" ] && [ -z "$(ls -A "$school")" ]' "${before_and_after%:*}: C:\\SekolahUnggul is not as it was" ;;
    kept) check '[ -f "$school/catatan.txt" ]' "${before_and_after%:*}: C:\\SekolahUnggul lost its file" ;;
  esac
done
rm -rf "$school" "$second"
[ $status -eq 0 ] && echo "1 passed, 0 failed"
exit $status
