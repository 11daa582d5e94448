#!/bin/sh
# Writes the pictures of the program's windows and dialogs that the widget tests take
# (their "Screenshot" cases, skipped on the offscreen platform) to
# <build>/test-output/app/ for a person to look at: runs them on a virtual X server.
# Usage: sh scripts/dialog-screenshots.sh [build-folder]
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
status=0
# One widget test program, or one per test file in a build made that way.
for program in "$build"/tests/app/test_app "$build"/tests/app/test_app_*_test; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
        "$program" --gtest_filter='*Screenshot*:*PrintedPage*' --gtest_brief=1 || status=1
done
ls "$build/test-output/app"
exit $status
