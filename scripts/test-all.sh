#!/usr/bin/env bash
# The one test command. Its first step sets a fresh machine up: whatever the
# build and the tests need and the machine lacks is installed there (as
# root), and nowhere after it; then every preset is built and tested, with
# warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

for preset in dev dev-clang asan web windows; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
