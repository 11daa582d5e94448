#!/bin/sh
# Starts the built program as the run command does on a first run (an empty settings
# store in a temporary home), under a virtual X server, and writes a picture of the
# screen to <build>/test-output/app/run_command.png for a person to look at.
# Usage: sh scripts/screenshot.sh [build-folder] [delay-ms] [sample-maps-folder] [picture-name]
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
delay=${2:-8000}
samples=${3:-../shared/testdata/maps}
picture=${4:-run_command.png}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$build/test-output/app"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data"
"$build/tests/app/tesselin_firstrun" "$samples" "$XDG_DATA_HOME/Tesselin/tesselfeld.map" \
    "$build/app/osmarender"
xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    "$1/app/tesselinqt" &
    program=$!
    "$1/tests/app/tesselin_screengrab" "$2" "$1/test-output/app/$3"
    status=$?
    kill $program
    wait $program || true
    exit $status
' screenshot "$build" "$delay" "$picture"
echo "Wrote $build/test-output/app/$picture"
