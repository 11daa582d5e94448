#!/bin/sh
# Installs what is missing, builds everything and runs every test twice:
# once in a normal build and once under AddressSanitizer + UndefinedBehaviorSanitizer.
# Ends with one line per pass giving its wall time, so that a slow run shows where the
# time went.
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc)
TIMES=""

minutes() {
    printf '%d min %d s' $(( $1 / 60 )) $(( $1 % 60 ))
}

# pass <name> <build folder> <ctest time-out> <cmake options...>: configures and builds the
# folder, runs every test in it and notes the pass's wall time.
pass() {
    name=$1 folder=$2 timeout=$3
    shift 3
    start=$(date +%s)
    echo "== build ($name)"
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$folder" -j "$JOBS"
    built=$(date +%s)
    echo "== tests ($name)"
    result=passed
    (cd "$folder" && ctest --output-on-failure --timeout "$timeout" -j "$JOBS") || result=FAILED
    end=$(date +%s)
    TIMES="$TIMES$name pass: $(minutes $((end - start))) (build $(minutes $((built - start))), tests $(minutes $((end - built))), $result)
"
    [ "$result" = passed ]
}
trap 'status=$?; printf "== wall times\n%s" "$TIMES"; exit $status' EXIT

start=$(date +%s)
sh scripts/install-deps.sh
TIMES="install: $(minutes $(( $(date +%s) - start )))
"

pass normal build 600 -DTESSELIN_WERROR=ON

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
pass "AddressSanitizer + UBSan" build-asan 1200 -DTESSELIN_SANITIZE=ON -DTESSELIN_BUILD_BENCH=OFF -DTESSELIN_WERROR=ON
