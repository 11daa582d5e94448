#!/bin/sh
# Installs what is missing, builds the program and runs it.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only the program and its first-run preparation: the tests and benchmarks are the
# test command's business.
cmake --build build -j "$(nproc)" --target tesselinqt
# The first-run tool is part of the test helpers: a build without tests has none, but a
# build of it that fails stops here with the compiler's messages.
if cmake --build build --target help | grep -qw tesselin_firstrun; then
    cmake --build build -j "$(nproc)" --target tesselin_firstrun
fi
# On the first run only (an empty settings store), point the program at a sample map
# with the default style, so that it opens with a rendered map and needs no network:
# the real sample map of ../shared/testdata/maps when present, else a small town
# written into the user's data folder.
if [ -x build/tests/app/tesselin_firstrun ]; then
    build/tests/app/tesselin_firstrun ../shared/testdata/maps \
        "${XDG_DATA_HOME:-$HOME/.local/share}/Tesselin/tesselfeld.map" build/app/osmarender
fi
exec build/app/tesselinqt
