#!/bin/sh
# Installs every Debian 12 package the project needs to build, test and run.
# Packages that are already installed are skipped; run as root. Idempotent.
set -e
cd "$(dirname "$0")/.."

PACKAGES="
build-essential cmake pkg-config git ccache
qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5opengl5-dev qttools5-dev-tools
libagg-dev libfreetype-dev libexpat1-dev libsqlite3-dev sqlite3
libjsoncpp-dev libqwt-qt5-dev libutfcpp-dev liblodepng-dev
libjpeg62-turbo-dev libzip-dev zlib1g-dev libcurl4-openssl-dev libssl-dev ca-certificates openssl
libgtest-dev libgmock-dev libbenchmark-dev libmimalloc-dev
fonts-dejavu-core fonts-dejavu-extra fonts-unifont
libxml2-utils locales-all xvfb xauth x11-utils poppler-utils
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

updated=""
if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages:$missing (run this script as root)" >&2
        exit 1
    fi
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    updated=1
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
else
    echo "all packages present"
fi

# The project uses the one header CImg.h. Debian's cimg-dev package depends on OpenCV,
# MPI, GDAL and much more, so the package is only downloaded and its header unpacked
# into third_party/cimg (ignored by git); the build looks there first.
CIMG_DIR=third_party/cimg
if [ ! -f "$CIMG_DIR/CImg.h" ] && [ ! -f /usr/include/CImg.h ]; then
    [ -n "$updated" ] || apt-get update -qq
    tmp=$(mktemp -d)
    chmod 755 "$tmp"  # apt downloads as its own user
    (cd "$tmp" && apt-get download -qq cimg-dev)
    dpkg-deb -x "$tmp"/cimg-dev_*.deb "$tmp/root"
    mkdir -p "$CIMG_DIR"
    cp "$tmp/root/usr/include/CImg.h" "$CIMG_DIR/CImg.h"
    rm -rf "$tmp"
    echo "CImg.h unpacked into $CIMG_DIR"
fi
