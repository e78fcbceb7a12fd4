#!/usr/bin/env bash
# Installs the Debian 12 packages the program, its tests and its tools need.
# Safe to run again: apt-get skips what is there. Runs apt-get only when something is missing,
# npm only when the movie's lock file changed.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    libwxgtk3.2-dev libwxgtk-webview3.2-dev libglib2.0-dev
    nettle-dev libpugixml-dev libcurl4-openssl-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth x11-utils imagemagick dbus-x11 at-spi2-core
    desktop-file-utils shared-mime-info libxml2-utils libglib2.0-bin xdg-utils fonts-dejavu-core fonts-ipafont-gothic
    nodejs openssl python3 file fakeroot dpkg-dev librsvg2-bin
    libwebkit2gtk-4.0-dev gettext locales lintian scdoc appstream gzip man-db
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's nodejs comes without npm; other builds of nodejs bring their own.
command -v npm >/dev/null 2>&1 || missing+=(npm)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
    $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

# The language tests run the program under these locales.
locales_missing=0
for l in ja_JP.UTF-8 en_US.UTF-8; do
    if ! locale -a 2>/dev/null | grep -qix "${l%%.*}.utf8"; then
        locales_missing=1
        grep -qx "$l UTF-8" /etc/locale.gen 2>/dev/null ||
            echo "$l UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
done
if [ $locales_missing = 1 ]; then
    echo "Generating locales"
    $SUDO locale-gen >/dev/null
fi

# The movie's test tools from the npm registry (axe-core for the accessibility check),
# exactly as locked, whenever the lock file is newer than what is installed.
movie="$(cd "$(dirname "$0")/.." && pwd)/movie"
if [ ! -f "$movie/node_modules/.package-lock.json" ] ||
    [ "$movie/package-lock.json" -nt "$movie/node_modules/.package-lock.json" ]; then
    npm ci --prefix "$movie" --no-audit --no-fund
fi
