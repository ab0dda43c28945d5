#!/bin/sh
# Builds the bench preset into build/bench (the programs optimised for speed,
# and bench/pty_bench.cpp on the end-to-end tests' harness) and prints the
# figures: bytes and write calls per run, time to the first prompt, the
# trace's wall time against cat, processor time while waiting for an answer,
# and the quiz's write calls against its waits.
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench -j2 >/dev/null
build=build/bench
"$build/bench/pty_bench" "$build/programs/bubblesort" "$build/programs/bubbletrace" "$build/programs/bubblequiz"
