#!/bin/sh
# Installs every Debian 12 package the project needs to build, test and run.
# Packages that are already installed are skipped; run as root.
set -e

PACKAGES="
build-essential cmake pkg-config git
qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5opengl5-dev qttools5-dev-tools
libagg-dev libfreetype-dev libexpat1-dev libsqlite3-dev sqlite3
libjsoncpp-dev libqwt-qt5-dev cimg-dev libutfcpp-dev liblodepng-dev
libjpeg62-turbo-dev libzip-dev zlib1g-dev
libgtest-dev libgmock-dev libbenchmark-dev
fonts-dejavu-core fonts-dejavu-extra fonts-unifont
libxml2-utils locales-all xvfb xauth
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages:$missing (run this script as root)" >&2
        exit 1
    fi
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
else
    echo "all packages present"
fi
