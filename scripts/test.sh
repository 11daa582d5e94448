#!/bin/sh
# Installs what is missing, builds everything and runs every test twice:
# once in a normal build and once under AddressSanitizer + UndefinedBehaviorSanitizer.
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc)

sh scripts/install-deps.sh

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
echo "== tests"
(cd build && ctest --output-on-failure --timeout 600 -j "$JOBS")

echo "== build (AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSELIN_SANITIZE=ON -DTESSELIN_BUILD_BENCH=OFF
cmake --build build-asan -j "$JOBS"
echo "== tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
(cd build-asan && ctest --output-on-failure --timeout 1200 -j "$JOBS")
