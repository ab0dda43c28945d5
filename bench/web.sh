#!/bin/sh
# Figures of the browser edition: builds the web preset, then measures the
# site in headless Chromium (transfer size, first prompt, idle cost).
set -eu
cd "$(dirname "$0")/.."
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
node bench/web_bench.mjs
