#!/usr/bin/env bash
# Installs whatever the build and the tests need and the machine lacks.
set -euo pipefail
needed=(cmake ninja-build g++ clang libclang-rt-dev googletest libgtest-dev libvterm-dev valgrind locales screen tmux
        python3 binutils file groff man-db desktop-file-utils dpkg-dev lintian ca-certificates
        emscripten chromium firefox-esr webkit2gtk-driver xvfb poppler-utils
        mingw-w64 wine wine64 icoutils nsis)
# A package removed but not purged is known to dpkg, yet missing.
installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

missing=()
for pkg in "${needed[@]}"; do
  installed "$pkg" || missing+=("$pkg")
done
# Node.js and npm: the machine's own when it has them, else Debian's.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps.sh: missing: ${missing[*]}" >&2
    echo "install-deps.sh: installing them needs root: sudo bash $0" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The browser edition's terminal and test driver, at the versions the lock
# file pins (the machine's own node and npm); again whenever the pins change.
web="$(cd "$(dirname "$0")/.." && pwd)/web"
if [ ! "$web/node_modules/.package-lock.json" -nt "$web/package-lock.json" ]; then
  echo "installing: web/node_modules"
  # No package's install scripts run: the browsers are Debian's chromium,
  # firefox-esr and WebKitGTK, and nothing is downloaded for them.
  (cd "$web" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
