#!/usr/bin/env bash
# Installs whatever the build and the tests need and the machine lacks.
set -euo pipefail
needed=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libvterm-dev valgrind locales screen tmux
        python3 binutils file groff man-db desktop-file-utils dpkg-dev lintian
        emscripten chromium)
missing=()
for pkg in "${needed[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
# Node.js and npm: the machine's own when it has them, else Debian's.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The browser edition's terminal and test driver, at the versions the lock
# file pins (the machine's own node and npm); again whenever the pins change.
web="$(cd "$(dirname "$0")/.." && pwd)/web"
if [ ! "$web/node_modules/.package-lock.json" -nt "$web/package-lock.json" ]; then
  echo "installing: web/node_modules"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
