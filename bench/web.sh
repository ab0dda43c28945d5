#!/bin/sh
# Figures of the browser edition: builds the web preset, then measures the
# site in headless Chromium (transfer size, first prompt, the log's prompts,
# idle cost), the first prompt in Firefox and WebKit, and with
# BUBBLE_LIGHTHOUSE naming the cli/index.js of lighthouse installed from npm
# outside the repository, its scores with the site served as python3 -m
# http.server serves it and compressed as hosts serve it.
set -eu
cd "$(dirname "$0")/.."
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
node bench/web_bench.mjs
