#!/usr/bin/env bash
# A newcomer's first command on a machine with a compiler and CMake but none
# of the test dependencies: the release preset configures, builds and
# installs the programs from a fresh copy of the sources, with the
# directories of libvterm and GoogleTest hidden from CMake.
#
# usage: check_fresh_build.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d /tmp/bubble_fresh_XXXXXX)
trap 'rm -rf "$work"' EXIT

# The tracked files as they are in the working tree.
(cd "$source" && git ls-files -z | xargs -0 cp --parents -t "$work")

# Ubuntu 22.04 LTS, common in school labs, has CMake 3.22: it reads presets
# up to version 3, and no CMakeLists.txt may ask for more.
presets=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["version"])' "$work/CMakePresets.json")
[ "$presets" -le 3 ] || { echo "FAIL: CMakePresets.json is version $presets, CMake 3.22 reads up to 3"; exit 1; }
if grep -rhoE --include=CMakeLists.txt "cmake_minimum_required\(VERSION [0-9.]+" "$work" |
    grep -vqE "VERSION 3\.([0-9]|1[0-9]|2[0-2])(\.[0-9]+)?$"; then
  echo "FAIL: a CMakeLists.txt needs a CMake newer than 3.22"; exit 1
fi

hidden="/usr/include;/usr/local/include;/usr/lib;/usr/local/lib;/usr/lib/$(gcc -print-multiarch)"
cd "$work"
cmake --preset release -DCMAKE_IGNORE_PATH="$hidden" >configure.log 2>&1 ||
  { cat configure.log; echo "FAIL: the release preset does not configure"; exit 1; }
if grep -qiE "vterm|gtest|googletest" build/release/CMakeCache.txt; then
  echo "FAIL: the release preset looks for test dependencies"; exit 1
fi
cmake --build --preset release -j2 >build.log 2>&1 || { tail -40 build.log; echo "FAIL: the release build"; exit 1; }
for program in bubbletrace bubblesort bubblequiz; do
  [ -x "build/release/programs/$program" ] || { echo "FAIL: no $program"; exit 1; }
done
DESTDIR="$work/staging" cmake --install build/release --prefix /usr/local >install.log 2>&1 ||
  { cat install.log; echo "FAIL: install"; exit 1; }
[ -x "$work/staging/usr/local/bin/bubbletrace" ] || { echo "FAIL: bubbletrace not installed"; exit 1; }
echo "release preset: configured, built and installed with the test dependencies hidden"
