#!/usr/bin/env bash
# Fuzzes the engine with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   tests/fuzz/run-fuzzer.sh SECONDS [BUILD_DIR]
#
# Builds the fuzz targets with clang in BUILD_DIR (default build-fuzz under the repository
# root): varnhold_fuzz (the model scan) and varnhold_archive_fuzz (the archive reader). Each starts
# from a fresh corpus of its built-in seeds and searches for SECONDS. Exits non-zero on a crash,
# a failed check, a leak or any sanitizer report; the input that caused it is kept in
# BUILD_DIR/fuzz-run/TARGET/artifacts and replays with the target's replay program FILE.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-}"
build="${2:-$root/build-fuzz}"
if [[ ! "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 SECONDS [BUILD_DIR]" >&2
    exit 2
fi

# shellcheck source=../../scripts/packages.sh
source "$root/scripts/packages.sh"
ensure_packages cmake ninja-build clang libclang-rt-14-dev libgtest-dev zlib1g-dev liblz4-dev

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DVARNHOLD_FUZZ=ON -DVARNHOLD_GUI=OFF -DVARNHOLD_BENCH=OFF
cmake --build "$build" --target varnhold_fuzz varnhold_fuzz_replay varnhold_archive_fuzz \
    varnhold_archive_fuzz_replay

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
# TARGET REPLAY: one search; a fault sets status.
fuzz() {
    local target="$1" replay="$build/tests/fuzz/$2" run="$build/fuzz-run/$1" result=0
    rm -rf "$run"
    mkdir -p "$run/corpus" "$run/artifacts" "$run/tmp"
    "$replay" --write-seeds "$run/corpus"
    # The target's scratch files go under the run folder, also when a crash leaves them behind.
    TMPDIR="$run/tmp" "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$run/artifacts/" "$run/corpus" \
        2>&1 | tee "$run/fuzz.log" || result=$?
    # A report that did not end the process still fails the run.
    if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|varnhold fuzz:' \
        "$run/fuzz.log"; then
        result=1
    fi
    if [ -n "$(ls -A "$run/artifacts")" ]; then
        echo "Inputs that failed, to replay with $replay:" >&2
        for artifact in "$run/artifacts"/*; do
            echo "  $artifact" >&2
        done
        result=1
    fi
    if [ "$result" -ne 0 ]; then
        echo "run-fuzzer: $target found a fault (log: $run/fuzz.log)" >&2
        status="$result"
    fi
}
fuzz varnhold_fuzz varnhold_fuzz_replay
fuzz varnhold_archive_fuzz varnhold_archive_fuzz_replay
if [ "$status" -ne 0 ]; then
    exit "$status"
fi
echo "run-fuzzer: no fault in $seconds seconds per target"
