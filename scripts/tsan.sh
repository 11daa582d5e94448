#!/bin/sh
# Builds the engine with ThreadSanitizer in build-tsan and runs the tests of the folders
# whose code runs on more than one thread: renderer/, mapview/ and app/. The engine's locks
# and thread waits use the standard library's there (TESSELIN_STD_SYNC), since the sanitizer
# cannot see into Debian's Qt; reports from within Qt's and the system libraries' own code
# are suppressed by library in scripts/tsan.supp. Every other report fails the test that
# caused it.
#
# Usage: sh scripts/tsan.sh [jobs]   (default: the number of processors)
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${1:-$(nproc)}

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSELIN_SANITIZE_THREAD=ON -DTESSELIN_BUILD_BENCH=OFF
cmake --build build-tsan -j "$JOBS" --target test_renderer test_mapview test_app

export TSAN_OPTIONS="suppressions=$ROOT/scripts/tsan.supp:second_deadlock_stack=1:history_size=4"
status=0
for folder in renderer mapview app; do
    echo "== ThreadSanitizer: tests/$folder"
    # The sanitizer slows the threads down five- to fifteenfold.
    ctest --test-dir "build-tsan/tests/$folder" --output-on-failure --timeout 1200 -j "$JOBS" || status=1
done
exit $status
