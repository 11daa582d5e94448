#!/bin/sh
# Installs what is missing, builds the program and runs it.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/app/tesselinqt ]; then
    exec build/app/tesselinqt
fi
echo "Built the map engine libraries. The viewer window (tesselinqt) is not built yet."
