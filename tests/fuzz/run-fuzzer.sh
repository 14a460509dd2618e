#!/usr/bin/env bash
# Fuzzes the engine with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   tests/fuzz/run-fuzzer.sh SECONDS [BUILD_DIR]
#
# Builds varnhold_fuzz with clang in BUILD_DIR (default build-fuzz under the repository root),
# starts from a fresh corpus of the built-in seeds and searches for SECONDS. Exits non-zero on
# a crash, a failed check, a leak or any sanitizer report; the input that caused it is kept in
# BUILD_DIR/fuzz-run/artifacts and replays with varnhold_fuzz_replay FILE.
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
ensure_packages cmake ninja-build clang libclang-rt-14-dev libgtest-dev

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DVARNHOLD_FUZZ=ON -DVARNHOLD_GUI=OFF -DVARNHOLD_BENCH=OFF
cmake --build "$build" --target varnhold_fuzz varnhold_fuzz_replay

run="$build/fuzz-run"
rm -rf "$run"
mkdir -p "$run/corpus" "$run/artifacts" "$run/tmp"
"$build/tests/fuzz/varnhold_fuzz_replay" --write-seeds "$run/corpus"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
# The target's scratch files go under the run folder, also when a crash leaves them behind.
TMPDIR="$run/tmp" "$build/tests/fuzz/varnhold_fuzz" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$run/artifacts/" "$run/corpus" \
    2>&1 | tee "$run/fuzz.log" || status=$?

# A report that did not end the process still fails the run.
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|varnhold fuzz:' \
    "$run/fuzz.log"; then
    status=1
fi
if [ -n "$(ls -A "$run/artifacts")" ]; then
    echo "Inputs that failed, to replay with $build/tests/fuzz/varnhold_fuzz_replay:" >&2
    for artifact in "$run/artifacts"/*; do
        echo "  $artifact" >&2
    done
    status=1
fi
if [ "$status" -ne 0 ]; then
    echo "run-fuzzer: the fuzzer found a fault (log: $run/fuzz.log)" >&2
    exit "$status"
fi
echo "run-fuzzer: no fault in $seconds seconds"
